// examples/sprites: its sparks on three layers, drawn back to front (a translucent spark of
// a nearer layer blends over an opaque far one, which only that order gives), both crops'
// icons, the panel and its text over everything, and Right and Left changing the swarm up
// to the pool's limit.
#include <string>
#include <vector>

#include "tests/examples/example_run.h"

namespace {

using examples::count_pixels;
using examples::near_color;

// The sparks' colours, back to front, as the example gives them (ARGB).
constexpr uint32_t FAR = 0xFF3050C0u;
constexpr uint32_t MIDDLE = 0xA040C060u;
constexpr uint32_t NEAR = 0x80F08020u;

// src over dst with source alpha, per 8-bit channel (the result as 0xRRGGBB).
uint32_t over(uint32_t src, uint32_t dst) {
    const uint32_t a = src >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (src >> shift) & 0xFF;
        const uint32_t d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

int count_near(const test::Image& image, uint32_t color) {
    return count_pixels(image, [color](uint32_t p) { return near_color(p, color, 2); });
}

struct Counts {
    int far, middle_over_far, near_over_far, near_over_middle_over_far;
};

Counts spark_counts(const test::Image& image) {
    return {count_near(image, FAR & 0xFFFFFF), count_near(image, over(MIDDLE, FAR)), count_near(image, over(NEAR, FAR)),
            count_near(image, over(NEAR, over(MIDDLE, FAR)))};
}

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

    const Counts counts = spark_counts(start);
    EXPECT_GT(counts.far, 100) << "far sparks";
    // Where sparks cross, the nearer one's colour is blended over the farther one's: drawn
    // the other way round, the opaque far spark would cover them and these would not occur.
    EXPECT_GT(counts.middle_over_far, 5) << "middle sparks over far ones";
    EXPECT_GT(counts.near_over_far, 5) << "near sparks over far ones";
    // Both crops: the near layer's icons are untinted, so the play triangle's green and the
    // stop square's red show as they are in the texture.
    EXPECT_GT(count_near(start, 0x33CC4D), 50) << "play icons";
    EXPECT_GT(count_near(start, 0xE63333), 50) << "stop icons";

    // The panel on layer 0 covers the top 24 rows: no spark shows there, the text does.
    const auto spark = [](uint32_t p) {
        return near_color(p, FAR, 2) || near_color(p, over(NEAR, FAR), 2) || near_color(p, over(MIDDLE, FAR), 2);
    };
    EXPECT_EQ(count_pixels(start, 0, 0, start.width, 24, spark), 0) << "a spark over the panel";
    const auto ink = [](uint32_t p) { return (p & 0xFF) > 160 && ((p >> 8) & 0xFF) > 160 && (p >> 16) > 160; };
    EXPECT_GT(count_pixels(start, 0, 0, start.width, 24, ink), 100) << "the panel's text";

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
