// Linker wrappers: each records its function's name and forwards to the real one.
#include "tests/app/call_record.h"

#include <cstdint>

#include "platform/win32/win32.h"

// Calls to the wrapped functions pass through record, which appends the name here and runs
// call_hook if one is set, before the real function is called. The list is a local static, built
// on first use, and it keeps growing across runs until a test clears it.
std::vector<std::string>& recorded_calls() {
    static std::vector<std::string> calls;
    return calls;
}

std::function<void(const std::string&)> call_hook;

// The name is appended before the hook runs, so a hook that counts entries already sees the
// current call.
static void record(const char* name) {
    recorded_calls().push_back(name);
    if (call_hook) call_hook(name);
}

// The linker's wrap option sends calls of a symbol to __wrap_ plus its name and resolves __real_
// plus its name to the original. C linkage keeps these names exactly as pasted. Returning a void
// expression is legal in C++, so one macro serves void and int functions.
#define WRAP(mangled, name, result, params, args)                 \
    extern "C" result __real_##mangled params;                    \
    extern "C" result __wrap_##mangled params {                   \
        record(name);                                             \
        return __real_##mangled args;                             \
    }

// The mangled name encodes length and parameter types, as in 13 for settings_load and PKc for
// const char*, so a changed signature needs a changed line here.
WRAP(_Z13settings_loadPKc, "settings_load", void, (const char* path), (path))
WRAP(_Z12settings_endv, "settings_end", void, (), ())
WRAP(_Z13window_createP11HINSTANCE__PFlP6HWND__jmlE, "window_create", int, (HINSTANCE i, WNDPROC p), (i, p))
WRAP(_Z15perf_clock_initi, "perf_clock_init", void, (int32_t rate), (rate))
WRAP(_Z14perf_clock_endv, "perf_clock_end", void, (), ())
WRAP(_Z21perf_mark_frame_startv, "perf_mark_frame_start", void, (), ())
WRAP(_Z13keyboard_initv, "keyboard_init", void, (), ())
WRAP(_Z15keyboard_updatev, "keyboard_update", void, (), ())
WRAP(_Z12keyboard_endv, "keyboard_end", void, (), ())
WRAP(_Z10mouse_initv, "mouse_init", void, (), ())
WRAP(_Z12mouse_updatev, "mouse_update", void, (), ())
WRAP(_Z9mouse_endv, "mouse_end", void, (), ())
WRAP(_Z18frame_limiter_initj, "frame_limiter_init", void, (uint32_t rate), (rate))
WRAP(_Z18frame_limiter_waitv, "frame_limiter_wait", void, (), ())
WRAP(_Z17frame_limiter_endv, "frame_limiter_end", void, (), ())
WRAP(_Z13graphics_initP6HWND__ii, "graphics_init", void, (HWND w, int32_t x, int32_t y), (w, x, y))
WRAP(_Z14graphics_framev, "graphics_frame", void, (), ())
WRAP(_Z17graphics_shutdownv, "graphics_shutdown", void, (), ())
WRAP(_Z17scene_runner_initv, "scene_runner_init", void, (), ())
WRAP(_Z17scene_runner_stepv, "scene_runner_step", void, (), ())
WRAP(_Z21scene_runner_shutdownv, "scene_runner_shutdown", void, (), ())
WRAP(_Z18screenshot_requestPKc, "screenshot_request", void, (const char* dir), (dir))
