#include "app/window.h"
#include <cstdlib>

int window_create(HINSTANCE, WNDPROC) { return 0; }
LRESULT window_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }
WindowSlot& window_slot(int) { static WindowSlot instance{}; return instance; }
void window_enable(int) {}
void window_disable(int) {}
void window_clear_handle(int) {}
void screen_size_set(int32_t, int32_t) {}
int32_t screen_width() { return 0; }
int32_t screen_height() { return 0; }
[[noreturn]] void show_fatal(const char*) { std::abort(); }
