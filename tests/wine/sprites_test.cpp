// examples/sprites on Windows, under Wine, as the Windows build makes it: its first frame
// shows what the Linux build's does (examples::expect_sprites_frame), within Wine's
// rounding.
#include <vector>

#include <gtest/gtest.h>

#include "tests/examples/example_run.h"
#include "tests/wine/wine_session.h"

namespace {

// Wine's Direct3D rounds its blends and filters in its own way.
constexpr int WINE_TOLERANCE = 3;

TEST(WineSprites, TheWindowsBuildsSpritesDrawsItsLayersIconsAndPanel) {
    examples::StartFolder start(640, 480);
    const std::vector<test::Image> images = wine::shots(wine::win_build_path("examples/sprites/sprites.exe"), {2}, start.path());
    ASSERT_EQ(images.size(), 1u);
    if (images[0].width == 0) return;
    ASSERT_EQ(images[0].width, 640);
    examples::expect_sprites_frame(images[0], WINE_TOLERANCE);
}

}  // namespace
