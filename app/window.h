// The one window of the program: the window table (a single slot), its window
// procedure, the configured screen size and the fatal-error box. The window's client area
// is the configured size; F5 and closing the window quit, F12 saves the frame shown.
#pragma once

#include "platform/win32/win32.h"

struct WindowSlot {
    HWND window;
    WNDCLASSEXA window_class;
    DWORD style;
    int32_t client_width;
    int32_t client_height;
    int32_t outer_width;
    int32_t outer_height;
};

#define WINDOW_SLOTS 1

// Registers the running program's window class and creates its window into slot 0; 1 when
// a window exists.
int window_create(HINSTANCE instance, WNDPROC procedure);
// The window procedure: F5 and the end of the window or session quit; F12, mouse and
// dropped files go to their modules; then the default processing.
LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
WindowSlot& window_slot(int index);  // index 0, the one slot
// EnableWindow with TRUE or FALSE (the loop enables the window after every turn).
void window_enable(int index);
void window_disable(int index);
void window_clear_handle(int index);  // forgets the handle; the window is not destroyed

// The client size in pixels, set once at start-up from the settings (800 x 600 unless
// WIDTH and HEIGHT say otherwise); every layout reads it.
void screen_size_set(int32_t width, int32_t height);
int32_t screen_width();
int32_t screen_height();

// The text (Shift-JIS) on standard error as "NAME: TEXT" (the running program's name), then
// the message box titled "ErrorMessage" unless boxes are off, then exit code 1; the shutdown
// sequence does not run.
[[noreturn]] void show_fatal(const char* text);
// Whether show_fatal shows its box (on unless turned off): runs under the automation options
// wait for nobody, so they end at once.
void show_fatal_use_box(int use);
