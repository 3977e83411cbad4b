// The real program, headless on SDL's dummy driver with a private runtime folder, run
// through one cycle of the showcase with screenshots at chosen frames. The shots are
// compared with committed goldens. Loop frame 1 enters the launcher and frame 2 the
// showcase, so the showcase's update k is loop frame k + 2.
#include <cstdint>
#include <cstdlib>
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

// A material of twice the screen's aspect, 1600 x 600 on 800 x 600: it shows at 800 x 300
// between opaque black bars 150 pixels high that lie above the picture. The material is
// opaque in a 40-pixel border (20 on the screen) and clear inside. At the end of the
// stretch the picture covers the whole screen, so whatever lay above it in the bars' place
// would show; the dimmer darkens everything but the black.
TEST(ShowcaseEndToEnd, WideMaterialShowsBetweenOpaqueBlackBarsAboveThePicture) {
    test::TempDir root;
    const std::string exe = program_copy(root.path(), "pakro");
    const uint32_t border = 0xFF20C060u;
    test::Image wide;
    wide.width = 1600;
    wide.height = 600;
    for (int y = 0; y < wide.height; ++y) {
        for (int x = 0; x < wide.width; ++x) {
            const bool edge = x < 40 || y < 40 || x >= wide.width - 40 || y >= wide.height - 40;
            wide.pixels.push_back(edge ? border : 0x00000000u);
        }
    }
    ASSERT_TRUE(test::png_write(root.file("data/sozai/wide.png"), wide, true));
    const std::vector<test::Image> images = run_with_shots(exe, {{415, ""}}, root.path());
    ASSERT_EQ(images.size(), 1u);
    const test::Image& shot = images[0];
    if (shot.width == 0) return;
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);
    for (int y : {0, 75, 149, 450, 525, 599}) {
        for (int x = 0; x < 800; ++x) ASSERT_EQ(shot.at(x, y), 0xFF000000u) << "bar pixel " << x << "," << y;
    }
    // The border under the dimmer (black at alpha 128) at the material's four edges.
    const uint32_t dimmed = 0xFF106030u;
    for (auto [x, y] : {std::pair{400, 150}, {400, 449}, {0, 300}, {799, 300}, {10, 160}}) {
        const uint32_t p = shot.at(x, y);
        for (int shift : {0, 8, 16}) {
            const int got = static_cast<int>((p >> shift) & 0xFF), want = static_cast<int>((dimmed >> shift) & 0xFF);
            EXPECT_LE(std::abs(got - want), 2) << "material edge " << x << "," << y << ": " << std::hex << p;
        }
    }
    // Inside the border the picture shows through the clear material.
    const uint32_t inside = shot.at(200, 250);
    EXPECT_NE(inside, 0xFF000000u);
    EXPECT_NE(inside & 0xFFF0F0F0u, dimmed & 0xFFF0F0F0u);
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
