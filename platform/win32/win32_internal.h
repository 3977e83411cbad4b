// What the files of platform/win32 share: the window record behind a window handle, the
// hooks the message queue calls into the window and input modules, and the path
// conversion of every file-system call (which the rest of platform/ uses too). Not for
// use outside platform/.
#pragma once

#include <string>

#include "platform/win32/win32.h"

struct SDL_Window;
union SDL_Event;

struct Win32Window {
    bool alive;
    bool enabled;
    WNDPROC procedure;
    HCURSOR class_cursor;
    DWORD style;
    int client_width;
    int client_height;
    bool accepts_files;
    SDL_Window* sdl;
    unsigned sdl_id;
};

// The live window behind a handle, or none.
Win32Window* win32_window_find(HWND window);
// The window whose SDL window has this id, or none.
HWND win32_window_from_sdl_id(unsigned sdl_id);
// The first live window, or none (signals are delivered to it).
HWND win32_window_first();
// The name of the SDL video driver in use, or none before video is up.
const char* win32_video_driver();
// Writes the window's legacy X11 title readably (SDL's is not). SDL writes its own again
// whenever it makes the X window anew (SDL_CreateRenderer may), so that must be followed
// by this too.
void win32_window_title_refresh(SDL_Window* window);

// Input state: the key table follows key messages as they are taken from the queue; the
// physical table follows SDL's key events as they are pumped.
void win32_keys_on_message(const MSG& msg);
void win32_keys_set_physical(int vk, bool down);
bool win32_key_physical(int vk);
// The X server's physical state of a Shift, Control or Alt key (generic or sided); false
// when there is no X window to ask or the key is none of these.
bool win32_x11_key_down(int vk, bool* down);
// SDL key code to virtual-key code; 0 for keys without one.
int win32_vk_from_sdl(int sdl_key);

// Installs the handlers that turn SIGTERM, SIGINT and SIGHUP into WM_ENDSESSION.
void win32_signals_install();
// True once per received signal; the queue polls it.
bool win32_signal_take();

// Converts '\' to '/' for the POSIX calls, and '/' to '\' for paths reported back.
std::string win32_unix_path(const char* path);
std::string win32_windows_path(const std::string& path);

// Drops: whether a window accepts files, and SDL's drop events turned into WM_DROPFILES.
void win32_drop_on_event(const SDL_Event& e);
