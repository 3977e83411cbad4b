// examples/sprites: its layers drawn back to front, both crops' icons and the panel over
// everything (examples::expect_sprites_frame), and Right and Left changing the swarm up to
// the pool's limit.
#include <string>
#include <vector>

#include "tests/examples/example_run.h"

namespace {

using examples::count_pixels;

TEST(SpritesExample, LayersAreDrawnBackToFrontUnderThePanelAndKeysChangeTheSwarm) {
    // Frame 2: the 2048 sprites it starts with, in a window of 640 x 480 (in a smaller one
    // the near icons cover the rest). Left four times removes them all; Right eleven times
    // would add 5632, more than the pool holds. Presses a frame apart: a key held on from
    // one frame to the next is pressed once.
    std::string presses = "3:Left,5:Left,7:Left,9:Left";
    for (int frame = 13; frame < 35; frame += 2) presses.append(",").append(std::to_string(frame)).append(":Right");
    const std::vector<test::Image> shots = examples::run_example("sprites", {2, 11, 36}, {"--press", presses}, 640, 480);
    ASSERT_EQ(shots.size(), 3u);
    const test::Image& start = shots[0];
    ASSERT_EQ(start.width, 640);

    examples::expect_sprites_frame(start, 2);

    // After the four Lefts: nothing but the panel over the background.
    const test::Image& empty = shots[1];
    const auto background = [](uint32_t p) { return p == 0x101828; };
    EXPECT_EQ(count_pixels(empty, 0, 24, empty.width, empty.height, background), empty.width * (empty.height - 24));

    // After the Rights: the pool's limit, more sprites than at the start (less of the
    // background shows), and the program went on to the last frame (its run ended with
    // exit code 0).
    EXPECT_LT(count_pixels(shots[2], background), count_pixels(start, background) / 2);
}

}  // namespace
