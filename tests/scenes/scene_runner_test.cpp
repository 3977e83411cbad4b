// The two-level scene runner over small tables of recording scenes, with real key
// snapshots in the input state and the real sprite pool for the resets.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/input.h"
#include "scenes/scene_runner.h"
#include "sprites/sprite_pool.h"

namespace {

struct Call {
    std::string what;
    uint8_t* work;
    int32_t size;
};

std::vector<Call> calls;
std::vector<int32_t> update_results;  // consumed front first; 0 once empty

void record(const char* what, uint8_t* work, int32_t size) { calls.push_back({what, work, size}); }
void rec_init(uint8_t* work, int32_t size) {
    record("init", work, size);
    work[0] += 1;  // counts entries; the area is never cleared between runs
}
int32_t rec_update(uint8_t* work, int32_t size) {
    record("update", work, size);
    if (update_results.empty()) return 0;
    const int32_t result = update_results.front();
    update_results.erase(update_results.begin());
    return result;
}
void rec_exit(uint8_t* work, int32_t size) { record("exit", work, size); }
void rec_extra(uint8_t* work, int32_t size) { record("extra", work, size); }

std::string names() {
    std::string out;
    for (const Call& call : calls) {
        if (!out.empty()) out += ' ';
        out += call.what;
    }
    return out;
}

// One frame's key snapshot: the given keys newly down, all others up.
void keys(std::initializer_list<int> down) {
    KeyboardState& keyboard = input_state().keyboard;
    std::memset(&keyboard, 0, sizeof(keyboard));
    for (int code : down) keyboard.current[code] = 0x80;
}

class SceneRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        update_results.clear();
        keys({});
        sprite_system_init();
    }
    void TearDown() override {
        scene_runner_set_tables(nullptr, 0, nullptr, 0);
        sprite_system_shutdown();
        keys({});
    }
};

const SceneEntry NO_INIT = {"none", nullptr, rec_update, nullptr, nullptr};
const SceneEntry NO_UPDATE = {"none", rec_init, nullptr, nullptr, nullptr};
const SceneEntry FULL = {"full", rec_init, rec_update, rec_exit, rec_extra};

TEST_F(SceneRunnerTest, DownAndUpMoveAndClampTheChoice) {
    // Entries that cannot run keep the machine choosing, so only the choice moves.
    const SceneEntry table[3] = {NO_INIT, NO_INIT, NO_UPDATE};
    struct Case {
        int32_t start;
        std::initializer_list<int> down;
        int32_t expected;
    };
    const Case cases[] = {
        {0, {VK_DOWN}, 1},         {1, {VK_DOWN}, 2},  {2, {VK_DOWN}, 2},
        {0, {VK_UP}, 0},           {2, {VK_UP}, 1},    {1, {VK_DOWN, VK_UP}, 1},
        {0, {VK_LEFT, VK_RIGHT}, 0},
    };
    for (const Case& c : cases) {
        SceneRunner runner = {SCENE_CHOOSING, c.start, 0};
        keys(c.down);
        uint8_t work[16] = {};
        EXPECT_EQ(scene_machine_step(&runner, table, 3, work, 16), SCENE_STEP_IDLE);
        EXPECT_EQ(runner.selected, c.expected) << "from " << c.start;
        EXPECT_EQ(runner.state, SCENE_CHOOSING);
    }
    EXPECT_EQ(names(), "");  // the entry with init but no update is never entered
}

TEST_F(SceneRunnerTest, TopLevelRestartsAFinishedSceneAndResetsSprites) {
    scene_runner_set_tables(&FULL, 1, nullptr, 0);
    scene_runner_init();
    update_results = {1};

    scene_runner_step();  // frame 1: init only
    EXPECT_EQ(names(), "init");
    EXPECT_EQ(scene_runner_top().state, SCENE_RUNNING);

    ASSERT_NE(sprite_alloc(0), nullptr);
    scene_runner_extra();  // not before the first update of a run
    scene_runner_step();   // frame 2: update finishes, exit, sprite reset
    EXPECT_EQ(names(), "init update exit");
    EXPECT_EQ(sprite_used_count(), 0);
    EXPECT_EQ(scene_runner_top().state, SCENE_CHOOSING);
    scene_runner_extra();  // not after an update that finished the run
    EXPECT_EQ(names(), "init update exit");

    scene_runner_step();  // frame 3: entered again
    scene_runner_step();  // frame 4: its update goes on
    scene_runner_extra();
    EXPECT_EQ(names(), "init update exit init update extra");
    for (const Call& call : calls) {
        EXPECT_EQ(call.work, scene_work_area()) << call.what;
        EXPECT_EQ(call.size, SCENE_WORK_SIZE) << call.what;
    }
    EXPECT_EQ(scene_work_area()[0], 2);  // not cleared between the two runs
}

TEST_F(SceneRunnerTest, TopLevelRetriesAnEntryThatCannotRun) {
    scene_runner_set_tables(&NO_UPDATE, 1, nullptr, 0);
    scene_runner_init();
    for (int frame = 0; frame < 3; ++frame) scene_runner_step();
    EXPECT_EQ(scene_runner_top().state, SCENE_CHOOSING);
    EXPECT_EQ(names(), "");
}

TEST_F(SceneRunnerTest, LauncherHandsDownItsSubAreaWithoutResettingSprites) {
    const SceneEntry top = {"launcher", launcher_init, launcher_update, launcher_exit,
                            launcher_extra};
    scene_runner_set_tables(&top, 1, &FULL, 1);
    scene_runner_init();
    update_results = {0, 1};

    scene_runner_step();  // frame 1: the launcher is entered
    EXPECT_EQ(names(), "");
    scene_runner_step();  // frame 2: the launcher enters its scene
    EXPECT_EQ(names(), "init");
    scene_runner_extra();
    scene_runner_step();  // frame 3: first update
    scene_runner_extra();
    ASSERT_NE(sprite_alloc(0), nullptr);
    scene_runner_step();  // frame 4: the scene finishes inside the launcher
    scene_runner_extra();
    EXPECT_EQ(names(), "init update extra update exit");
    EXPECT_EQ(sprite_used_count(), 1);
    EXPECT_EQ(scene_runner_top().state, SCENE_RUNNING);  // the launcher itself goes on
    EXPECT_EQ(scene_runner_launcher().state, SCENE_CHOOSING);

    // Past the launcher's room, which is never touched, and aligned as the top-level area.
    uint8_t* sub_area = scene_work_area() + SCENE_RUNNER_ROOM;
    for (const Call& call : calls) {
        EXPECT_EQ(call.work, sub_area) << call.what;
        EXPECT_EQ(call.size, SCENE_WORK_SIZE - SCENE_RUNNER_ROOM) << call.what;
    }
    for (size_t i = 0; i < SCENE_RUNNER_ROOM; ++i) {
        EXPECT_EQ(scene_work_area()[i], 0) << "skipped byte " << i;
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(scene_work_area()) % SCENE_AREA_ALIGN, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(sub_area) % SCENE_AREA_ALIGN, 0u);
}

TEST_F(SceneRunnerTest, EscapeEndsTheLauncherOnlyWhenItHasNothingToRun) {
    const SceneEntry top = {"launcher", launcher_init, launcher_update, launcher_exit, nullptr};
    scene_runner_set_tables(&top, 1, &FULL, 1);
    scene_runner_init();
    scene_runner_step();
    keys({VK_ESCAPE});
    scene_runner_step();  // enters its scene: Escape changes nothing
    scene_runner_step();
    EXPECT_EQ(scene_runner_top().state, SCENE_RUNNING);

    scene_runner_set_tables(&top, 1, &NO_INIT, 1);
    scene_runner_init();
    ASSERT_NE(sprite_alloc(0), nullptr);
    keys({});
    scene_runner_step();  // frame 1: the launcher is entered
    scene_runner_step();  // nothing to run, no Escape: the launcher goes on
    EXPECT_EQ(scene_runner_top().state, SCENE_RUNNING);
    EXPECT_EQ(sprite_used_count(), 1);
    keys({VK_ESCAPE});
    scene_runner_step();  // Escape: the top-level scene finishes
    EXPECT_EQ(scene_runner_top().state, SCENE_CHOOSING);
    EXPECT_EQ(sprite_used_count(), 0);
}

}  // namespace
