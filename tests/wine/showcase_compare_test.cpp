// The showcase drawn by pakro.exe on Wine's Direct3D 9 and D3DX against build/pakro on the
// same data, at the frames of the golden images. With the data as shipped (images whose
// sides are not powers of two) D3DX resamples them, and Wine's resampling is not the
// documented filter, so those frames are reported and bounded loosely; with power-of-two
// data nothing is resampled and every channel of the whole frame, captions included,
// agrees within 1 level (the bilinear weights and the blend rounding may differ; see the
// device probe). The captions are compared with Wine's glyphs expected one pixel up and
// left of ours, and with Wine's own faults left out (see image_compare.h): the
// missing-glyph box it draws for the counted terminating zero byte, where our overlay
// draws nothing (as Windows' glyphs for control characters most likely show), and the
// glyphs its cache cannot hold apart.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"
#include "tests/wine/image_compare.h"
#include "tests/wine/wine_session.h"

namespace {

namespace fs = std::filesystem;

const std::vector<int> FRAMES = {1, 10, 100, 300, 415, 507, 816};

struct FrameStats {
    int frame;
    compare::Stats outside;
    compare::Stats caption;
    compare::Stats whole;  // all but what is left out
    int wide_glyphs;
};

// Runs both programs from copies in folders holding the given data folder.
std::vector<FrameStats> compare_frames(const std::string& data_dir) {
    test::TempDir win_root, linux_root;
    const std::string win_exe = wine::program_copy(win_root.path(), wine::win_build_path("pakro.exe"), "pakro.exe");
    const std::string linux_exe = wine::program_copy(linux_root.path(), test::exe_path(), "pakro");
    fs::copy(data_dir, win_root.file("data"), fs::copy_options::recursive);
    fs::copy(data_dir, linux_root.file("data"), fs::copy_options::recursive);
    std::vector<e2e::Shot> shots;
    for (int frame : FRAMES) shots.push_back({frame, ""});
    const std::vector<test::Image> ours = e2e::run_with_shots(linux_exe, shots, linux_root.path());
    const std::vector<test::Image> theirs = wine::shots(win_exe, FRAMES, win_root.path());
    std::vector<FrameStats> table;
    for (size_t i = 0; i < FRAMES.size() && i < ours.size() && i < theirs.size(); ++i) {
        if (ours[i].width == 0 || theirs[i].width == 0) continue;
        if (ours[i].width != theirs[i].width || ours[i].height != theirs[i].height) {
            ADD_FAILURE() << "frame " << FRAMES[i] << ": shots of different sizes";
            continue;
        }
        const compare::CaptionInk ink = compare::caption_ink(FRAMES[i], ours[i].width, ours[i].height);
        table.push_back({FRAMES[i], compare::stats(ours[i], theirs[i], ink, compare::Part::OUTSIDE),
                         compare::stats(ours[i], theirs[i], ink, compare::Part::CAPTION),
                         compare::stats(ours[i], theirs[i], ink, compare::Part::WHOLE), ink.wide_glyphs});
    }
    EXPECT_EQ(table.size(), FRAMES.size());
    return table;
}

void print_table(const char* title, const std::vector<FrameStats>& table) {
    std::printf("%s\n  frame | outside the caption cells              | caption cells"
                "                          | wide glyphs left out\n",
                title);
    for (const FrameStats& row : table)
        std::printf("  %5d | %s | %s | %d\n", row.frame, compare::describe(row.outside).c_str(),
                    row.caption.channels ? compare::describe(row.caption).c_str() : "(no caption)                          ",
                    row.wide_glyphs);
}

TEST(WineShowcase, ShippedDataAgreesUpToTheResampling) {
    const std::vector<FrameStats> table = compare_frames(test::source_path("data"));
    print_table("Shipped data (material 1024 x 768 PNG, picture 1024 x 768 JPEG, both resampled):", table);
    for (const FrameStats& row : table) EXPECT_LT(row.outside.mean, 3.0) << "frame " << row.frame;
}

// A power-of-two material (the shipped one's middle 1024 x 512 rows) and picture (a
// 512 x 512 pattern; PNG data under the picture's name, as both loaders go by content).
void write_power_of_two_data(const std::string& dir) {
    fs::create_directories(dir + "/sozai");
    fs::create_directories(dir + "/picture");
    test::Image frame;
    ASSERT_TRUE(test::png_read(test::source_path("data/sozai/frame.png"), &frame));
    ASSERT_EQ(frame.width, 1024);
    test::Image material;
    material.width = 1024;
    material.height = 512;
    const int top = (frame.height - material.height) / 2;
    material.pixels.assign(frame.pixels.begin() + static_cast<long>(top) * frame.width,
                           frame.pixels.begin() + static_cast<long>(top + material.height) * frame.width);
    ASSERT_TRUE(test::png_write(dir + "/sozai/frame.png", material, true));
    test::Image picture;
    picture.width = picture.height = 512;
    picture.pixels.resize(512 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const uint32_t r = static_cast<uint32_t>(x / 2), g = static_cast<uint32_t>(y / 2);
            const uint32_t b = ((x / 32 + y / 32) % 2) ? 0xD0 : 0x30;
            picture.pixels[static_cast<size_t>(y) * 512 + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    ASSERT_TRUE(test::png_write(dir + "/picture/sampledata.jpg", picture, false));
}

TEST(WineShowcase, PowerOfTwoDataAgreesWithinOneLevelCaptionsIncluded) {
    test::TempDir data;
    write_power_of_two_data(data.path());
    if (HasFatalFailure()) return;
    const std::vector<FrameStats> table = compare_frames(data.path());
    print_table("Power-of-two data (material 1024 x 512, picture 512 x 512, nothing resampled):", table);
    for (const FrameStats& row : table) {
        EXPECT_LE(row.whole.max, 1) << "frame " << row.frame;
        EXPECT_LT(row.whole.worst_channel_mean, 0.05) << "frame " << row.frame;
    }
}

}  // namespace
