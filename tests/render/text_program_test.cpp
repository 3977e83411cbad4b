// The overlay text in the running program: the same frame captured with the installed
// fonts and with none at all. Without a font the program still runs and ends normally,
// and the two frames differ only inside the caption's cells.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

struct Bmp {
    int width = 0;
    int height = 0;
    std::string bytes;
    size_t offset = 0;
    size_t stride = 0;
    // Top-down row y, x: 3 bytes (blue, green, red).
    const char* at(int x, int y) const {
        return bytes.data() + offset + static_cast<size_t>(height - 1 - y) * stride + x * 3;
    }
};

bool load_bmp(const std::string& path, Bmp* bmp) {
    bmp->bytes = test::read_file(path);
    if (bmp->bytes.size() < 54) return false;
    uint32_t offset;
    int32_t width, height;
    std::memcpy(&offset, bmp->bytes.data() + 10, 4);
    std::memcpy(&width, bmp->bytes.data() + 18, 4);
    std::memcpy(&height, bmp->bytes.data() + 22, 4);
    if (width <= 0 || height <= 0) return false;
    bmp->width = width;
    bmp->height = height;
    bmp->offset = offset;
    bmp->stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    return bmp->bytes.size() >= offset + bmp->stride * height;
}

// Frame 70 is in the first caption phase: "合成素材に・・・", 8 full-width characters,
// printed at (400 − 4 × 16, 300) and drawn half a pixel up and left.
test::ProcessResult run_to_caption(const std::string& shots, const std::string& fonts_conf) {
    test::TempDir runtime;
    test::ProcessOptions options;
    options.env = {{"XDG_RUNTIME_DIR", runtime.path()}};
    if (!fonts_conf.empty()) options.env["FONTCONFIG_FILE"] = fonts_conf;
    options.timeout_ms = 30000;
    return test::run_process({test::exe_path(), "--frames", "70", "--no-frame-limit",
                              "--screenshot-at", "70", "--screenshot-dir", shots},
                             options);
}

TEST(TextInTheProgram, CaptionCellsAreTheOnlyDifferenceWithoutFonts) {
    test::TempDir with_fonts, without_fonts, config;
    std::string empty_conf = config.file("fonts.conf");
    test::write_file(empty_conf, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");

    test::ProcessResult normal = run_to_caption(with_fonts.path(), "");
    test::ProcessResult bare = run_to_caption(without_fonts.path(), empty_conf);
    ASSERT_EQ(normal.exit_code, 0) << normal.err;
    ASSERT_EQ(bare.exit_code, 0) << bare.err;

    Bmp shown, hidden;
    ASSERT_TRUE(load_bmp(with_fonts.file("vv000000.bmp"), &shown));
    ASSERT_TRUE(load_bmp(without_fonts.file("vv000000.bmp"), &hidden));
    ASSERT_EQ(shown.width, 800);
    ASSERT_EQ(shown.height, 600);
    ASSERT_EQ(hidden.width, 800);
    ASSERT_EQ(hidden.height, 600);

    const int left = 335, top = 299, right = 335 + 8 * 16, bottom = 299 + 16;
    int differing = 0;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            if (std::memcmp(shown.at(x, y), hidden.at(x, y), 3) == 0) continue;
            ASSERT_TRUE(x >= left && x < right && y >= top && y < bottom)
                << "frames differ at (" << x << ", " << y << ")";
            ++differing;
        }
    }
    EXPECT_GT(differing, 100);
}

}  // namespace
