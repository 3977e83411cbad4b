// Runs of the example programs and the pixel counts their tests make.
#include "tests/examples/example_run.h"

#include "tests/e2e/e2e_support.h"

namespace examples {

std::string example_path(const std::string& name) { return test::binary_path("examples/" + name + "/" + name); }

StartFolder::StartFolder(int width, int height) {
    test::write_file(file("KESTOR.TXT"), "WIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) + "\n");
}

std::vector<test::Image> run_example(const std::string& name, const std::vector<int>& shot_frames,
                                     const std::vector<std::string>& more_args, int width, int height) {
    StartFolder start(width, height);
    std::vector<e2e::Shot> shots;
    for (int frame : shot_frames) shots.push_back({frame, ""});
    return e2e::run_with_shots(example_path(name), shots, start.path(), more_args);
}

int count_pixels(const test::Image& image, int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& take) {
    int n = 0;
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < image.height; ++y) {
        for (int x = x0 < 0 ? 0 : x0; x < x1 && x < image.width; ++x) n += take(image.at(x, y) & 0xFFFFFF);
    }
    return n;
}

int count_pixels(const test::Image& image, const std::function<bool(uint32_t)>& take) {
    return count_pixels(image, 0, 0, image.width, image.height, take);
}

bool near_color(uint32_t pixel, uint32_t color, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((color >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// The sprites example's spark colours, back to front (ARGB).
static constexpr uint32_t FAR_SPARK = 0xFF3050C0u;
static constexpr uint32_t MIDDLE_SPARK = 0xA040C060u;
static constexpr uint32_t NEAR_SPARK = 0x80F08020u;

// src over dst with source alpha, per 8-bit channel (the result as 0xRRGGBB).
static uint32_t over(uint32_t src, uint32_t dst) {
    const uint32_t a = src >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (src >> shift) & 0xFF;
        const uint32_t d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

void expect_sprites_frame(const test::Image& image, int tolerance) {
    const auto count_near = [&](uint32_t color) {
        return count_pixels(image, [&](uint32_t p) { return near_color(p, color, tolerance); });
    };
    EXPECT_GT(count_near(FAR_SPARK & 0xFFFFFF), 100) << "far sparks";
    // Where sparks cross, the nearer one's colour is blended over the farther one's: drawn
    // the other way round, the opaque far spark would cover them and these would not occur.
    EXPECT_GT(count_near(over(MIDDLE_SPARK, FAR_SPARK)), 5) << "middle sparks over far ones";
    EXPECT_GT(count_near(over(NEAR_SPARK, FAR_SPARK)), 5) << "near sparks over far ones";
    // Both crops: the near layer's icons are untinted, so the play triangle's green and the
    // stop square's red show as they are in the texture.
    EXPECT_GT(count_near(0x33CC4D), 50) << "play icons";
    EXPECT_GT(count_near(0xE63333), 50) << "stop icons";

    // The panel on layer 0 covers the top 24 rows: no spark shows there, the text does.
    const auto spark = [&](uint32_t p) {
        return near_color(p, FAR_SPARK, tolerance) || near_color(p, over(NEAR_SPARK, FAR_SPARK), tolerance) ||
               near_color(p, over(MIDDLE_SPARK, FAR_SPARK), tolerance);
    };
    EXPECT_EQ(count_pixels(image, 0, 0, image.width, 24, spark), 0) << "a spark over the panel";
    const auto ink = [](uint32_t p) { return (p & 0xFF) > 160 && ((p >> 8) & 0xFF) > 160 && (p >> 16) > 160; };
    EXPECT_GT(count_pixels(image, 0, 0, image.width, 24, ink), 40) << "the panel's text";
}

}  // namespace examples
