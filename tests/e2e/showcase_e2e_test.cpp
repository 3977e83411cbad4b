// The real program, headless on SDL's dummy driver with a private runtime folder, run
// through one cycle of the showcase with screenshots at chosen frames. The shots are
// compared with committed goldens. Loop frame 1 enters the launcher and frame 2 the
// showcase, so the showcase's update k is loop frame k + 2.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// Reads the 24-bit bottom-up BMP that the screenshot writer makes.
bool bmp_read(const std::string& path, test::Image* image) {
    const std::string bytes = test::read_file(path);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const int width = static_cast<int32_t>(le32(bytes, 18));
    const int height = static_cast<int32_t>(le32(bytes, 22));
    const uint32_t offset = le32(bytes, 10);
    if (width <= 0 || height <= 0 || (le32(bytes, 28) & 0xFFFF) != 24) return false;
    const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    if (bytes.size() < offset + row * height) return false;
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        const size_t from = offset + row * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const size_t p = from + static_cast<size_t>(x) * 3;
            image->pixels[static_cast<size_t>(y) * width + x] =
                0xFF000000u | static_cast<uint32_t>(static_cast<uint8_t>(bytes[p + 2])) << 16 |
                static_cast<uint32_t>(static_cast<uint8_t>(bytes[p + 1])) << 8 |
                static_cast<uint8_t>(bytes[p]);
        }
    }
    return true;
}

std::string shot_name(int index) {
    char name[32];
    std::snprintf(name, sizeof(name), "vv%06d.bmp", index);
    return name;
}

struct Shot {
    int frame;
    const char* golden;
};

// Runs the program in its folder's setting (cwd elsewhere) and returns the shots.
std::vector<test::Image> run_with_shots(const std::string& exe, const std::vector<Shot>& shots,
                                        const std::string& cwd) {
    test::TempDir out, runtime;
    std::string frames;
    for (const Shot& shot : shots) {
        if (!frames.empty()) frames += ',';
        frames += std::to_string(shot.frame);
    }
    test::ProcessOptions options;
    options.cwd = cwd;
    options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", runtime.path()}};
    options.timeout_ms = 120000;
    const test::ProcessResult result = test::run_process(
        {exe, "--frames", std::to_string(shots.back().frame), "--screenshot-at", frames,
         "--screenshot-dir", out.path(), "--no-frame-limit"},
        options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<test::Image> images;
    for (size_t i = 0; i < shots.size(); ++i) {
        test::Image image;
        EXPECT_TRUE(bmp_read(out.file(shot_name(static_cast<int>(i))), &image))
            << "no shot of frame " << shots[i].frame;
        images.push_back(image);
    }
    return images;
}

const std::vector<Shot> CYCLE_SHOTS = {
    {1, "showcase_f0001_first"},         // launcher entered: nothing drawn yet
    {10, "showcase_f0010_fade_in"},      // the material under a fading black
    {100, "showcase_f0100_caption"},     // first caption over the dimmer, picture hidden
    {300, "showcase_f0300_picture"},     // the picture shows through the window
    {415, "showcase_f0415_stretched"},   // end of the stretch
    {507, "showcase_f0507_rotated"},     // shifted and rotated
    {816, "showcase_f0816_fade_out"},    // fading to black
};

TEST(ShowcaseEndToEnd, OneCycleMatchesTheGoldens) {
    test::TempDir elsewhere;
    const std::vector<test::Image> images = run_with_shots(test::exe_path(), CYCLE_SHOTS, elsewhere.path());
    ASSERT_EQ(images.size(), CYCLE_SHOTS.size());
    for (size_t i = 0; i < images.size(); ++i) {
        if (images[i].width == 0) continue;
        EXPECT_EQ(images[i].width, 800);
        EXPECT_EQ(images[i].height, 600);
        EXPECT_TRUE(test::matches_golden(CYCLE_SHOTS[i].golden, images[i])) << CYCLE_SHOTS[i].golden;
    }
}

namespace fs = std::filesystem;

// A private copy of the program: the executable at exe_rel under root, and data/ with
// the sample picture and the given material folder entries.
std::string program_copy(const std::string& root, const std::string& exe_rel) {
    fs::create_directories(fs::path(root + "/" + exe_rel).parent_path());
    fs::copy_file(test::exe_path(), root + "/" + exe_rel);
    fs::create_directories(root + "/data/sozai");
    fs::create_directories(root + "/data/picture");
    fs::copy_file(test::source_path("data/picture/sampledata.jpg"), root + "/data/picture/sampledata.jpg");
    return root + "/" + exe_rel;
}

TEST(ShowcaseEndToEnd, ReleaseFolderIsCutAndOnlyTheImageIsTakenAsMaterial) {
    test::TempDir root;
    const std::string exe = program_copy(root.path(), "Release/pakro");
    test::write_file(root.file("data/sozai/a_notes.txt"), "not an image\n");
    fs::create_directories(root.file("data/sozai/b_folder.png"));
    fs::copy_file(test::source_path("data/sozai/frame.png"), root.file("data/sozai/c_frame.png"));
    const std::vector<test::Image> images = run_with_shots(exe, {{300, ""}}, root.path());
    ASSERT_EQ(images.size(), 1u);
    if (images[0].width == 0) return;
    EXPECT_TRUE(test::matches_golden("showcase_f0300_picture", images[0]));
}

TEST(ShowcaseEndToEnd, WithoutMaterialOnlyCaptionsAndRectanglesShow) {
    test::TempDir root;
    const std::string exe = program_copy(root.path(), "pakro");
    test::write_file(root.file("data/sozai/readme.txt"), "no material here\n");
    const std::vector<test::Image> images = run_with_shots(exe, {{100, ""}}, root.path());
    ASSERT_EQ(images.size(), 1u);
    if (images[0].width == 0) return;
    EXPECT_TRUE(test::matches_golden("showcase_f0100_no_material", images[0]));
}

// A module path too long for the scene's buffers leaves the current directory as it is
// and lists the materials relative to it.
TEST(ShowcaseEndToEnd, OverLongProgramPathFallsBackToTheCurrentDirectory) {
    test::TempDir root;
    std::string deep;
    while (root.path().size() + deep.size() < 300) deep += "a_rather_long_folder_name/";
    const std::string exe = program_copy(root.path(), deep + "pakro");
    fs::copy_file(test::source_path("data/sozai/frame.png"), root.file("data/sozai/frame.png"));
    const std::vector<test::Image> images = run_with_shots(exe, {{300, ""}}, root.path());
    ASSERT_EQ(images.size(), 1u);
    if (images[0].width == 0) return;
    EXPECT_TRUE(test::matches_golden("showcase_f0300_picture", images[0]));
}

}  // namespace
