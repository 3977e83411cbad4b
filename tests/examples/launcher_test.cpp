// examples/launcher: Down and Up move the scene runner's choice through the launcher table,
// clamped at its ends, and Escape goes back to the first scene; the menu bar marks the
// choice.
#include <string>
#include <vector>

#include "tests/examples/example_run.h"

namespace {

// Each scene's background, which shows in the bottom-left corner.
constexpr uint32_t BACKGROUNDS[] = {0x301010, 0x102040, 0x103018};
constexpr uint32_t MARK = 0x2060C0;  // the chosen label's bar
constexpr int ITEM_WIDTH = 120;

// The scene shown: its background's index, or -1.
int scene_shown(const test::Image& image) {
    const uint32_t corner = image.at(2, image.height - 3) & 0xFFFFFF;
    for (int i = 0; i < 3; ++i) {
        if (corner == BACKGROUNDS[i]) return i;
    }
    return -1;
}

// The label marked in the menu bar: the item whose first column has the mark's colour.
int label_marked(const test::Image& image) {
    int marked = -1;
    for (int i = 0; i * ITEM_WIDTH < image.width; ++i) {
        if ((image.at(i * ITEM_WIDTH + 2, 20) & 0xFFFFFF) == MARK) marked = marked == -1 ? i : -2;
    }
    return marked;
}

TEST(LauncherExample, UpDownAndEscapeChooseTheScene) {
    // Down three times (the last on the last scene starts it again), Up, Escape, then Up on
    // the first scene, which starts it again.
    const std::vector<test::Image> shots =
        examples::run_example("launcher", {5, 15, 25, 35, 45, 55, 65}, {"--press", "10:Down,20:Down,30:Down,40:Up,50:Escape,60:Up"});
    ASSERT_EQ(shots.size(), 7u);
    const int expected[] = {0, 1, 2, 2, 1, 0, 0};
    for (size_t i = 0; i < shots.size(); ++i) {
        EXPECT_EQ(scene_shown(shots[i]), expected[i]) << "shot " << i;
        EXPECT_EQ(label_marked(shots[i]), expected[i]) << "shot " << i;
    }
}

}  // namespace
