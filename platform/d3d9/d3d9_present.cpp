// Presentation: the back buffer goes into the window's own pixels (SDL's window surface)
// and the window is updated, without vsync (pacing is the frame limiter's job). The
// picture is fitted to the drawable the window really has, asked for at every Present:
// scaled with its aspect kept when the sizes differ, black bars beside it, which is how
// desktop full screen shows it. SDL takes a full-screen window to be the size of the
// display at once; without a window manager that honours the request the X window keeps
// its size and place, so on X the size comes from the X server. The back buffer's top
// byte (alpha in A8R8G8B8) is not shown. SDL's dummy driver gives a window with no
// screen, so presenting works the same without a display.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/d3d9/d3d9_blit.h"
#include "platform/d3d9/d3d9_objects.h"

namespace {

// The window's drawable size as the window system has it.
void drawable_size(SDL_Window* window, int* width, int* height) {
    SDL_GetWindowSizeInPixels(window, width, height);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    Window root;
    int x, y;
    unsigned int w, h, border, depth;
    if (XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border,
                     &depth) != 0) {
        *width = static_cast<int>(w);
        *height = static_cast<int>(h);
    }
}

// The largest rectangle of the picture's aspect that fits the area, centred.
SDL_Rect fit(int area_w, int area_h, int w, int h) {
    SDL_Rect r{0, 0, area_w, area_h};
    if (static_cast<int64_t>(area_w) * h > static_cast<int64_t>(area_h) * w) {
        r.w = static_cast<int>(static_cast<int64_t>(area_h) * w / h);
        r.x = (area_w - r.w) / 2;
    } else {
        r.h = static_cast<int>(static_cast<int64_t>(area_w) * h / w);
        r.y = (area_h - r.h) / 2;
    }
    return r;
}

// The area outside the picture, black.
void fill_bars(SDL_Surface* surface, const SDL_Rect& area, const SDL_Rect& picture) {
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect bars[4] = {
        {0, 0, area.w, picture.y},
        {0, picture.y + picture.h, area.w, area.h - picture.y - picture.h},
        {0, picture.y, picture.x, picture.h},
        {picture.x + picture.w, picture.y, area.w - picture.x - picture.w, picture.h}};
    for (const SDL_Rect& bar : bars)
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
}

}  // namespace

bool presenter_open(Presenter& p, SDL_Window* window, bool fullscreen) {
    if (p.window != nullptr && p.window != window) presenter_close(p, false);
    if (p.window == nullptr) {
        // SDL would otherwise draw the window's pixels through a renderer of its own, which
        // trusts its idea of the window's size; X's own image path puts them at the
        // window's top-left whatever that idea is.
        if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_GetWindowSurface(window) == nullptr) return false;
        p.window = window;
    }
    if (fullscreen != p.fullscreen) {
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        p.fullscreen = fullscreen;
    }
    return true;
}

bool presenter_show(Presenter& p, const Surface9& back_buffer) {
    if (p.window == nullptr) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(p.window);
    if (surface == nullptr) return false;
    int w = 0, h = 0;
    drawable_size(p.window, &w, &h);
    const SDL_Rect area{0, 0, std::min(w, surface->w), std::min(h, surface->h)};
    if (area.w <= 0 || area.h <= 0) return true;
    const int bw = static_cast<int>(back_buffer.width());
    const int bh = static_cast<int>(back_buffer.height());
    SDL_Rect picture = fit(area.w, area.h, bw, bh);
    if (picture.w > 0 && picture.h > 0) {
        if (surface->format->format == SDL_PIXELFORMAT_RGB888) {
            auto* pixels = static_cast<uint32_t*>(surface->pixels);
            const int pitch = surface->pitch / 4;
            blit_image({pixels + static_cast<size_t>(picture.y) * pitch + picture.x, picture.w,
                        picture.h, pitch},
                       {back_buffer.pixels(), bw, bh, bw});
        } else {
            // Other window formats: SDL converts (and scales by nearest pixel).
            SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<uint32_t*>(back_buffer.pixels()), bw, bh, 32, bw * 4,
                SDL_PIXELFORMAT_RGB888);
            if (source == nullptr) return false;
            SDL_BlitScaled(source, nullptr, surface, &picture);
            SDL_FreeSurface(source);
        }
    }
    fill_bars(surface, area, picture);
    return SDL_UpdateWindowSurfaceRects(p.window, &area, 1) == 0;
}

// The window surface belongs to the window and goes with it.
void presenter_close(Presenter& p, bool window_alive) {
    if (p.fullscreen && window_alive) SDL_SetWindowFullscreen(p.window, 0);
    p = Presenter{};
}

void presenter_window_size(SDL_Window* window, UINT* width, UINT* height) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    *width = static_cast<UINT>(w > 0 ? w : 0);
    *height = static_cast<UINT>(h > 0 ? h : 0);
}

void presenter_desktop_mode(UINT* width, UINT* height, UINT* refresh_rate) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
    *width = static_cast<UINT>(mode.w);
    *height = static_cast<UINT>(mode.h);
    *refresh_rate = static_cast<UINT>(mode.refresh_rate);
}
