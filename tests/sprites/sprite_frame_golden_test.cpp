// One frame of quad sprites rendered by the real device behind graphics_init: textured,
// tinted, scaled, mirrored, rotated, with additive and multiplying blends, on several
// layers. The back buffer is compared with a committed golden image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win32/win32.h"
#include "render/graphics.h"
#include "resources/texture_registry.h"
#include "sprites/draw_list.h"
#include "sprites/quad_kind.h"
#include "sprites/quad_sprite.h"
#include "sprites/sprite_pool.h"
#include "tests/support/support.h"

namespace {

// The window, the device and the size check at the end share these numbers, and the sprite
// positions in the test lie inside them.
constexpr int WIDTH = 160;
constexpr int HEIGHT = 120;

// A 16 x 16 texture with a colour ramp and a transparent top-left corner, so that the
// alpha blend, the texture orientation and bilinear magnification all show.
std::string write_texture(const test::TempDir& dir) {
    test::Image image;
    image.width = image.height = 16;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Alpha falls into diagonal bands by x + y: (3,4) sums to 7 and is transparent, (5,5)
            // gives 0x80, (6,6) is opaque.
            uint32_t a = x + y < 8 ? 0x00 : (x + y < 12 ? 0x80 : 0xFF);
            // The last column gives 15 * 17 = 255, so the ramp spans the whole byte without
            // spilling into the next channel.
            uint32_t r = static_cast<uint32_t>(x * 17);
            uint32_t g = static_cast<uint32_t>(y * 17);
            uint32_t b = (x / 4 + y / 4) % 2 == 0 ? 0xE0 : 0x20;
            image.pixels.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    }
    // A fatal ASSERT needs a void function, so a failed write is only noted here and the null
    // check on the loaded texture stops the test.
    EXPECT_TRUE(test::png_write(dir.file("ramp.png"), image, true));
    std::string path = dir.file("ramp.png");
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// A failed lock returns an empty image, which the caller's width check then reports.
test::Image read_back(IDirect3DSurface9* surface) {
    test::Image image;
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return image;
    image.width = static_cast<int>(desc.Width);
    image.height = static_cast<int>(desc.Height);
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    // Rows are copied one by one because the surface's pitch may exceed width * 4. The copy takes
    // four bytes per pixel and does not look at the format.
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(&image.pixels[static_cast<size_t>(y) * image.width],
                    static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    static_cast<size_t>(image.width) * 4);
    }
    surface->UnlockRect();
    return image;
}

TEST(SpriteFrameGolden, LayersBlendsAndTransformsMatchTheGolden) {
    HWND window = test::make_window(WIDTH, HEIGHT);
    ASSERT_NE(window, nullptr);
    graphics_init(window, WIDTH, HEIGHT);
    IDirect3DDevice9* device = graphics_device();
    ASSERT_NE(device, nullptr);
    test::TempDir dir;
    TextureEntry* ramp = texture_load_file(write_texture(dir).c_str());
    ASSERT_NE(ramp, nullptr);
    ASSERT_EQ(ramp->tex_width, 16);

    // Back to front: layer 8 ground, then layers 6 to 0.
    sprite_spawn_rect(0xFF203040u, 0, 0, WIDTH, HEIGHT, 0, 0, 1, 1, 8);
    sprite_spawn_rect(0xFFFFE000u, 8, 8, 30, 30, 0, 0, 1, 1, 6);
    sprite_spawn_textured(ramp, 0xFFFFFFFFu, 16, 16, 0, 0, 3, 3, 5);
    sprite_spawn_textured(ramp, 0xC0FF8040u, 150, 12, 0, 0, -2, 2, 4);
    Sprite* turned = sprite_spawn_rect(0xFF40C040u, 84, 82, 44, 18, 0.5f, 0.5f, 1, 1, 3);
    ASSERT_NE(turned, nullptr);
    sprite_set_angle(turned, 0.6f);
    Sprite* added = sprite_spawn_rect(0xFF603020u, 56, 58, 36, 36, 0, 0, 1, 1, 2);
    ASSERT_NE(added, nullptr);
    // Source and target are summed: over bare ground 0x203040, the colour 0x603020 gives 0x806060.
    sprite_set_blend(added, D3DBLEND_ONE, D3DBLEND_ONE);
    Sprite* multiplied = sprite_spawn_rect(0xFF80C0FFu, 4, 80, 60, 30, 0, 0, 1, 1, 1);
    ASSERT_NE(multiplied, nullptr);
    // The source is multiplied by the target and nothing else is added, so 0x80C0FF over bare
    // ground 0x203040 gives about 0x102440.
    sprite_set_blend(multiplied, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
    Sprite* front = sprite_spawn_textured(ramp, 0x80FFFFFFu, 118, 88, 0.5f, 0.5f, 1.5f, 0.75f, 0);
    ASSERT_NE(front, nullptr);
    sprite_set_angle(front, -0.4f);

    sprite_update_all();
    draw_list_build();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    draw_list_render_layers(0, 8);
    device->EndScene();
    // The pixels are copied out while the device still exists. The size and golden checks wait
    // until after the shutdown, since a failing ASSERT returns at once and would skip the cleanup.
    test::Image frame = read_back(graphics_state().render_target);
    sprite_release_transients();
    // No sprite was marked transient here, so a count of zero shows that the spawn functions do it
    // themselves.
    EXPECT_EQ(sprite_used_count(), 0);
    graphics_shutdown();
    DestroyWindow(window);

    ASSERT_EQ(frame.width, WIDTH);
    ASSERT_EQ(frame.height, HEIGHT);
    EXPECT_TRUE(test::matches_golden("sprites_frame", frame));
}

}  // namespace
