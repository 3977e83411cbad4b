// A crowded frame of quad sprites through the real device behind graphics_init: some two
// thousand rotated, scaled and tinted sprites of a soft disc and of a point-sampled
// texture whose sides are not powers of two, solid rectangles, additive and multiplying
// blends, on every layer. The same draw list drawn at every thread count gives the pixels
// of one thread.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/win32/win32.h"
#include "render/graphics.h"
#include "resources/texture_registry.h"
#include "sprites/draw_list.h"
#include "sprites/quad_kind.h"
#include "sprites/quad_sprite.h"
#include "sprites/sprite_pool.h"
#include "tests/platform/d3d9_support.h"

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;

TextureEntry* filled_texture(const char* name, int w, int h, bool disc) {
    TextureEntry* t = texture_create(graphics_device(), name, w, h, D3DFMT_A8R8G8B8);
    if (t == nullptr) return nullptr;
    D3DLOCKED_RECT locked{};
    if (t->d3d_texture->LockRect(0, &locked, nullptr, 0) != D3D_OK) return nullptr;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < w; ++x) {
            double d = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0) / (w / 2.0);
            uint32_t a = !disc ? 0xFF : d >= 1 ? 0 : d < 0.5 ? 255 : static_cast<uint32_t>(510 * (1 - d));
            const uint32_t r = static_cast<uint32_t>(x * 255 / w), g = static_cast<uint32_t>(y * 255 / h);
            row[x] = a << 24 | r << 16 | g << 8 | 0x60;
        }
    }
    t->d3d_texture->UnlockRect(0);
    return t;
}

TEST(SpriteFrameThreads, ACrowdedFrameIsTheSameAtEveryThreadCount) {
    HWND window = test::make_window(WIDTH, HEIGHT);
    ASSERT_NE(window, nullptr);
    graphics_init(window, WIDTH, HEIGHT);
    IDirect3DDevice9* device = graphics_device();
    ASSERT_NE(device, nullptr);
    TextureEntry* disc = filled_texture("disc", 32, 32, true);
    TextureEntry* odd = filled_texture("odd", 12, 7, false);
    ASSERT_NE(disc, nullptr);
    ASSERT_NE(odd, nullptr);

    uint32_t seed = 4242;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < 2000; ++i) {
        const float x = static_cast<float>(next() % (WIDTH + 40)) - 20;
        const float y = static_cast<float>(next() % (HEIGHT + 40)) - 20;
        const uint8_t layer = static_cast<uint8_t>(next() % 9);
        const uint32_t color = 0x40000000u | next();
        Sprite* s = nullptr;
        switch (i % 8) {
        case 0:
            s = sprite_spawn_rect(color, x, y, 10 + next() % 30, 6 + next() % 20, 0.5f, 0.5f, 1, 1, layer);
            break;
        case 1:
            s = sprite_spawn_textured(odd, color | 0xFF000000u, x, y, 0.5f, 0.5f, 2.5f, 1.5f, layer);
            break;
        default:
            s = sprite_spawn_textured(disc, i % 3 == 0 ? 0xFFFFFFFFu : color, x, y, 0.5f, 0.5f,
                                      0.5f + (next() % 100) / 60.0f, 0.5f + (next() % 100) / 60.0f, layer);
            break;
        }
        ASSERT_NE(s, nullptr);
        sprite_set_angle(s, static_cast<float>(next() % 628) / 100.0f);
        if (i % 13 == 0) sprite_set_blend(s, D3DBLEND_ONE, D3DBLEND_ONE);
        if (i % 17 == 0) sprite_set_blend(s, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
    }
    sprite_update_all();
    draw_list_build();
    test::Image frame = d3dtest::at_every_thread_count([&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        draw_list_render_layers(0, 8);
        device->EndScene();
        return d3dtest::read_target(device);
    });
    sprite_release_transients();
    graphics_shutdown();
    DestroyWindow(window);

    // Most of the frame is covered, so the comparison covers it too.
    int covered = 0;
    for (uint32_t p : frame.pixels) covered += p != 0xFF000000u;
    EXPECT_GT(covered, WIDTH * HEIGHT * 9 / 10);
}

}  // namespace
