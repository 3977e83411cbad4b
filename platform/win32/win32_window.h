// What the rest of the platform layer needs from the window module: the SDL window
// behind a window handle, whether a video system is available at all, and the title
// written again where SDL has made the window anew.
#pragma once

#include "platform/win32/win32.h"

struct SDL_Window;

// The SDL window of a live window handle, or none.
SDL_Window* win32_sdl_window(HWND window);
// Initialises SDL video on first use; false when there is no display at all.
bool win32_video_available();
// Writes the window's legacy X11 title readably (SDL's is not); SDL writes it again when
// it makes the window anew, as SDL_CreateRenderer may, so that is followed by this too.
void win32_window_title_refresh(SDL_Window* window);
