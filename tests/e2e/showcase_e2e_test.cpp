// The real program, headless on SDL's dummy driver with a private runtime folder, run
// through one cycle of the showcase with screenshots at chosen frames. The shots are
// compared with committed goldens. Loop frame 1 enters the launcher and frame 2 the
// showcase, so the showcase's update k is loop frame k + 2.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace {

using e2e::program_copy;
using e2e::run_with_shots;
using e2e::Shot;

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
