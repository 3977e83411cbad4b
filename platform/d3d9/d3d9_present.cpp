// Presentation: the back buffer goes to the window through an SDL renderer and one
// streaming texture, without vsync (pacing is the frame limiter's job). When the window's
// size differs from the back buffer's, the picture is scaled to fit with its aspect kept
// and black bars beside it, which is how desktop full screen shows it. SDL's dummy driver gives a window with
// no screen, so presenting works the same without a display.
#include <SDL.h>

#include <cstdint>

#include "platform/d3d9/d3d9_objects.h"
#include "platform/win32/win32_window.h"

bool presenter_open(Presenter& p, SDL_Window* window, bool fullscreen) {
    if (p.window != nullptr && p.window != window) presenter_close(p, false);
    if (p.renderer == nullptr) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        p.renderer = SDL_CreateRenderer(window, -1, 0);
        if (p.renderer == nullptr) return false;
        win32_window_title_refresh(window);
        p.window = window;
    }
    if (fullscreen != p.fullscreen) {
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        p.fullscreen = fullscreen;
    }
    return true;
}

bool presenter_show(Presenter& p, const Surface9& back_buffer) {
    if (p.renderer == nullptr) return false;
    int w = static_cast<int>(back_buffer.width());
    int h = static_cast<int>(back_buffer.height());
    if (p.texture == nullptr || p.width != w || p.height != h) {
        if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
        p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, w, h);
        if (p.texture == nullptr) return false;
        p.width = w;
        p.height = h;
    }
    if (SDL_UpdateTexture(p.texture, nullptr, back_buffer.pixels(), w * 4) != 0) return false;
    // The largest rectangle of the back buffer's aspect that fits the window, centred;
    // the window's size is asked every time, as full screen changes it.
    int out_w = w, out_h = h;
    SDL_GetRendererOutputSize(p.renderer, &out_w, &out_h);
    SDL_Rect fit{0, 0, out_w, out_h};
    if (static_cast<int64_t>(out_w) * h > static_cast<int64_t>(out_h) * w) {
        fit.w = static_cast<int>(static_cast<int64_t>(out_h) * w / h);
        fit.x = (out_w - fit.w) / 2;
    } else {
        fit.h = static_cast<int>(static_cast<int64_t>(out_w) * h / w);
        fit.y = (out_h - fit.h) / 2;
    }
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
    SDL_RenderCopy(p.renderer, p.texture, nullptr, &fit);
    SDL_RenderPresent(p.renderer);
    return true;
}

// SDL lets a renderer and its textures be destroyed after their window.
void presenter_close(Presenter& p, bool window_alive) {
    if (p.fullscreen && window_alive) SDL_SetWindowFullscreen(p.window, 0);
    if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
    if (p.renderer != nullptr) SDL_DestroyRenderer(p.renderer);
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
