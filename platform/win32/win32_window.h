// What the rest of the platform layer needs from the window module: the SDL window
// behind a window handle, and whether a video system is available at all.
#pragma once

#include "platform/win32/win32.h"

struct SDL_Window;

// The SDL window of a live window handle, or none.
SDL_Window* win32_sdl_window(HWND window);
// Initialises SDL video on first use; false when there is no display at all.
bool win32_video_available();
