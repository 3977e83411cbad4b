// Present on a real window (SDL's dummy driver), read back from the window's pixels: the
// back buffer fitted to the window's size as it is at each Present, aspect kept, black
// bars, alpha not shown; and the calls kept before a Present shown by it.
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/d3d9/d3d9.h"
#include "tests/platform/d3d9_support.h"
#include "platform/win32/win32_window.h"
#include "tests/support/support.h"

namespace {

struct FitCase {
    const char* label;
    int buffer_w, buffer_h;
    D3DFORMAT format;
    int window_w, window_h;
    SDL_Rect picture;  // where the back buffer lands in the window
};

std::ostream& operator<<(std::ostream& os, const FitCase& c) { return os << c.label; }

class PresentFit : public ::testing::TestWithParam<FitCase> {};

// Unscaled cases get a pattern that differs at every pixel, scaled ones four flat
// quadrants, so that every blend across their edges shows. The top byte varies and must
// not show.
uint32_t source_pixel(const FitCase& c, int x, int y, bool scaled) {
    uint32_t alpha = static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) << 24;
    if (!scaled) return alpha | static_cast<uint32_t>(x * 5) << 16 | static_cast<uint32_t>(y * 7) << 8 | ((x ^ y) & 0xFF);
    static const uint32_t QUADRANTS[4] = {0xE02010, 0x10E020, 0x2010E0, 0xF0F0F0};
    return alpha | QUADRANTS[(x >= c.buffer_w / 2 ? 1 : 0) + (y >= c.buffer_h / 2 ? 2 : 0)];
}

TEST_P(PresentFit, BackBufferIsFittedToTheWindowAtEachPresent) {
    const FitCase& c = GetParam();
    const bool scaled = c.picture.w != c.buffer_w || c.picture.h != c.buffer_h;
    HWND window = test::make_window(c.buffer_w, c.buffer_h);
    ASSERT_NE(window, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = static_cast<UINT>(c.buffer_w);
    p.BackBufferHeight = static_cast<UINT>(c.buffer_h);
    p.BackBufferFormat = c.format;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = 1;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    IDirect3DSurface9* rt = nullptr;
    device->GetRenderTarget(0, &rt);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(rt->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < c.buffer_h; ++y)
        for (int x = 0; x < c.buffer_w; ++x)
            static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = source_pixel(c, x, y, scaled);
    rt->UnlockRect();
    rt->Release();
    // A first Present at the window's first size, then the window changes and its pixels
    // are stale.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SDL_Window* sdl = win32_sdl_window(window);
    SDL_SetWindowSize(sdl, c.window_w, c.window_h);
    SDL_FillRect(SDL_GetWindowSurface(sdl), nullptr, 0xFFFFFFFF);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    SDL_Surface* shown = SDL_GetWindowSurface(sdl);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->w, c.window_w);
    ASSERT_EQ(shown->h, c.window_h);
    const SDL_Rect& r = c.picture;
    int wrong = 0;
    for (int y = 0; y < c.window_h; ++y) {
        for (int x = 0; x < c.window_w; ++x) {
            const uint32_t got = static_cast<uint32_t*>(shown->pixels)[y * shown->pitch / 4 + x] & 0xFFFFFF;
            const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
            uint32_t want = 0;
            int tolerance = 0;
            if (inside && !scaled) {
                want = source_pixel(c, x - r.x, y - r.y, false) & 0xFFFFFF;
            } else if (inside) {
                // Bilinear in doubles from this pixel's centre, edges clamped; the
                // device's 8-bit weights and fixed-point steps may differ by a little.
                const double sx = std::clamp((x - r.x + 0.5) * c.buffer_w / r.w - 0.5, 0.0, c.buffer_w - 1.0);
                const double sy = std::clamp((y - r.y + 0.5) * c.buffer_h / r.h - 0.5, 0.0, c.buffer_h - 1.0);
                const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
                const int x1 = std::min(c.buffer_w - 1, x0 + 1), y1 = std::min(c.buffer_h - 1, y0 + 1);
                const double fx = sx - x0, fy = sy - y0;
                for (int shift : {0, 8, 16}) {
                    auto at = [&](int px, int py) { return (source_pixel(c, px, py, true) >> shift) & 0xFF; };
                    const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                                     (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
                    want |= static_cast<uint32_t>(std::lround(v)) << shift;
                }
                tolerance = 3;
            }
            bool close = true;
            for (int shift : {0, 8, 16})
                close = close && std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) <= tolerance;
            if (!close && ++wrong <= 5)
                ADD_FAILURE() << "window pixel " << x << "," << y << ": 0x" << std::hex << got << ", want 0x" << want;
        }
    }
    EXPECT_EQ(wrong, 0);
    device->Release();
    d3d->Release();
    DestroyWindow(window);
}

// Present shows the calls kept before it even when no EndScene came between (the device
// keeps draws and clears until something reads the pixels): here a clear and a quad.
TEST(Present, ShowsTheKeptCallsBeforeIt) {
    HWND window = test::make_window(32, 16);
    ASSERT_NE(window, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 32;
    p.BackBufferHeight = 16;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = 1;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    d3dtest::set_states(device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_POINT, false);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0);
    device->BeginScene();
    ASSERT_EQ(d3dtest::draw_quads(device, d3dtest::quad(16, 0, 16, 16, 0xFFF0C080u)), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SDL_Surface* shown = SDL_GetWindowSurface(win32_sdl_window(window));
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->w, 32);
    for (int y : {0, 15}) {
        for (int x : {0, 15, 16, 31}) {
            const uint32_t got = static_cast<uint32_t*>(shown->pixels)[y * shown->pitch / 4 + x] & 0xFFFFFF;
            EXPECT_EQ(got, x < 16 ? 0x204060u : 0xF0C080u) << x << "," << y;
        }
    }
    device->EndScene();
    device->Release();
    d3d->Release();
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, PresentFit,
    ::testing::Values(
        FitCase{"same_size_is_copied", 40, 30, D3DFMT_X8R8G8B8, 40, 30, {0, 0, 40, 30}},
        FitCase{"alpha_of_the_back_buffer_is_not_shown", 40, 30, D3DFMT_A8R8G8B8, 40, 30, {0, 0, 40, 30}},
        FitCase{"wider_window_bars_left_and_right", 40, 30, D3DFMT_X8R8G8B8, 100, 30, {30, 0, 40, 30}},
        FitCase{"taller_window_scaled_bars_above_and_below", 40, 30, D3DFMT_A8R8G8B8, 80, 90, {0, 15, 80, 60}},
        FitCase{"smaller_window_scaled_down", 40, 30, D3DFMT_X8R8G8B8, 20, 15, {0, 0, 20, 15}},
        FitCase{"odd_sizes_scaled_and_centred", 37, 23, D3DFMT_X8R8G8B8, 101, 77, {0, 7, 101, 62}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.label); });

}  // namespace
