// The scene runner: one two-state machine (choosing, running) that drives both the top
// level over the program's scene table and the launcher over its launcher table. The
// levels differ only in what they do around a step: the top level resets the sprite system
// when its scene finishes; the launcher hands down the work area past the room of a
// runner and answers Escape when it has nothing to run. Nothing checks that a scene fits
// its area. Both areas start on SCENE_AREA_ALIGN bytes, so a scene's record may hold
// pointers and doubles at either level.
#include "scenes/scene_runner.h"

#include <cstddef>
#include <cstring>

#include "app/input.h"
#include "sprites/sprite_pool.h"

namespace {

// The top-level runner followed by its work area, zeroed together; the runner's room is
// padded so that the area, and the launcher's sub-area as far into it, are aligned.
struct alignas(SCENE_AREA_ALIGN) TopLevel {
    SceneRunner runner;
    alignas(SCENE_AREA_ALIGN) uint8_t work[SCENE_WORK_SIZE];
};
static_assert(sizeof(SceneRunner) == 12, "a runner is three 32-bit words");
static_assert(offsetof(TopLevel, work) == SCENE_RUNNER_ROOM, "the work area follows the runner's room");

struct Tables {
    const SceneEntry* top;
    int32_t top_count;
    const SceneEntry* launcher;
    int32_t launcher_count;
};

TopLevel top_level;
SceneRunner launcher;
Tables tables;

constexpr int32_t LAUNCHER_SKIP = SCENE_RUNNER_ROOM;

}  // namespace

SceneStepResult scene_machine_step(SceneRunner* runner, const SceneEntry* table, int32_t count,
                                   uint8_t* work, int32_t size) {
    if (runner->state == SCENE_CHOOSING) {
        int32_t selected = runner->selected + key_trig_down() - key_trig_up();
        if (selected >= count) selected = count - 1;
        if (selected < 0) selected = 0;
        runner->selected = selected;
        if (count <= 0) return SCENE_STEP_IDLE;
        const SceneEntry& entry = table[selected];
        if (!entry.init || !entry.update) return SCENE_STEP_IDLE;
        entry.init(work, size);
        runner->state = SCENE_RUNNING;
        return SCENE_STEP_ENTERED;
    }
    const SceneEntry& entry = table[runner->selected];
    runner->active = 1;
    if (entry.update(work, size) == 0) return SCENE_STEP_UPDATED;
    runner->active = 0;
    if (entry.exit) entry.exit(work, size);
    runner->state = SCENE_CHOOSING;
    return SCENE_STEP_FINISHED;
}

void scene_machine_extra(const SceneRunner* runner, const SceneEntry* table, uint8_t* work,
                         int32_t size) {
    if (runner->active != 1) return;
    const SceneEntry& entry = table[runner->selected];
    if (entry.extra) entry.extra(work, size);
}

void scene_runner_init() {
    std::memset(&top_level, 0, sizeof(top_level));
    sprite_system_reset();
}

void scene_runner_step() {
    if (scene_machine_step(&top_level.runner, tables.top, tables.top_count, top_level.work,
                           SCENE_WORK_SIZE) == SCENE_STEP_FINISHED) {
        sprite_system_reset();
    }
}

void scene_runner_extra() {
    scene_machine_extra(&top_level.runner, tables.top, top_level.work, SCENE_WORK_SIZE);
}

void scene_runner_shutdown() {}

void launcher_init(uint8_t*, int32_t) { launcher = SceneRunner{}; }

int32_t launcher_update(uint8_t* work, int32_t size) {
    if (scene_machine_step(&launcher, tables.launcher, tables.launcher_count,
                           work + LAUNCHER_SKIP, size - LAUNCHER_SKIP) == SCENE_STEP_IDLE) {
        return key_trig_escape();
    }
    return 0;
}

void launcher_exit(uint8_t*, int32_t) {}

void launcher_extra(uint8_t* work, int32_t size) {
    scene_machine_extra(&launcher, tables.launcher, work + LAUNCHER_SKIP, size - LAUNCHER_SKIP);
}

SceneRunner& scene_runner_top() { return top_level.runner; }
SceneRunner& scene_runner_launcher() { return launcher; }
uint8_t* scene_work_area() { return top_level.work; }

void scene_runner_set_tables(const SceneEntry* top, int32_t top_count, const SceneEntry* launcher_entries,
                             int32_t launcher_count) {
    tables = Tables{top, top ? top_count : 0, launcher_entries, launcher_entries ? launcher_count : 0};
}
