// Test hooks of platform/win32. A manual clock that moves only when the test advances it
// or when Sleep is called (Sleep records every requested length), a switch that makes
// QueryPerformanceFrequency fail, a view of the cursor, a drop of files and a module
// path of the test's choosing. Nothing changes while the hooks are unused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

// Switches the manual clock on (starting at start_ns) or back to the real clocks.
void win32_test_clock_manual(bool on, int64_t start_ns = 0);
void win32_test_clock_advance(int64_t ns);
// How far Sleep(0) moves the manual clock (a yield still takes some time; 100 us
// unless set).
void win32_test_clock_set_yield(int64_t ns);
// Every Sleep length asked for since the manual clock was switched on or last cleared.
const std::vector<DWORD>& win32_test_sleeps();
void win32_test_sleeps_clear();

void win32_test_frequency_fails(bool fails);

// The cursor SetCursor last set: none while it is hidden.
HCURSOR win32_test_cursor();

// Posts the WM_DROPFILES that a drop of these files (POSIX paths) on the window posts,
// under the same conditions; TRUE when it was posted.
BOOL win32_test_drop_files(HWND window, const std::vector<std::string>& files);

// GetModuleFileNameA reports this path (a POSIX path) instead of the executable's; an
// empty path or none goes back to the executable's.
void win32_test_module_path(const char* path);
