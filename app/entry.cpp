// Process entry and spine. Start-up runs in a fixed order (guard, settings, window,
// clock, keyboard, mouse, frame limiter, graphics, scene runner); the main loop either
// dispatches one message or, when the queue is empty, runs one frame, and enables the
// window at the end of every turn; WM_QUIT leaves it, and shutdown runs the end
// operations in reverse order. The options (app/options.h), the notice line, F12 and
// dropped files only add to this; a listed screenshot that could not be written is said
// on standard error, and the run, which goes on, ends with EXIT_SHOTS_LOST. What is the
// program's own comes from its description.
#include "app/entry.h"

#include <cstdio>
#include <string>

#include "app/frame_limiter.h"
#include "app/frame_report.h"
#include "app/input.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/perf_clock.h"
#include "app/settings.h"
#include "app/settings_check.h"
#include "app/shot_key.h"
#include "app/version.h"
#include "app/window.h"
#include "render/graphics.h"
#include "render/notice.h"
#include "render/screenshot.h"
#include "scenes/scene_runner.h"

#define FRAME_RATE 30
#define KEY_L 0x4C
// The exit code of a run that could not write every screenshot that --screenshot-at asked for.
#define EXIT_SHOTS_LOST 3

static AppState app;
static AppOptions options;
static uint32_t frame_number;
static uint32_t shots_lost;

AppState& app_state() { return app; }

int single_instance_acquire(AppState& state) {
    const char* name = program_desc().guard_name;
    if (name == nullptr) return 1;  // an unguarded program: any number of copies
    HANDLE other = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name);
    if (other != nullptr) {
        CloseHandle(other);
        return 0;
    }
    if (state.guard != nullptr) return 0;
    HANDLE guard = CreateMutexA(nullptr, FALSE, name);
    // Two copies started together may both miss the open; the later create then finds
    // the name taken, and that copy is the second instance.
    if (guard != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(guard);
        return 0;
    }
    state.guard = guard;
    return 1;
}

void single_instance_release(AppState& state) {
    if (state.guard == nullptr) return;
    ReleaseMutex(state.guard);
    state.guard = nullptr;
}

// The automation end: F5 sent to the window, so the window procedure quits as it does
// for the key.
static void quit_as_f5() {
    HWND window = window_slot(0).window;
    if (window == nullptr || !PostMessageA(window, WM_KEYDOWN, VK_F5, 0)) PostQuitMessage(0);
}

static void run_frame() {
    perf_mark_frame_start();
    keyboard_update();
    options_press_keys(options, frame_number + 1);  // this frame's number, counted below
    mouse_update();
    frame_limiter_set_enabled(frame_limiter_enabled() ^ key_triggered(KEY_L));
    scene_runner_step();
    notice_print();
    ++frame_number;
    const int shot_due = options_screenshot_due(options, frame_number);
    if (shot_due) screenshot_request(options.screenshot_dir);
    shot_key_frame_start();
    graphics_frame();
    // The frame takes the request whatever becomes of it, so an empty path is a lost shot.
    if (shot_due && screenshot_written()[0] == '\0') {
        ++shots_lost;
        std::fprintf(stderr, "%s: the screenshot of frame %u could not be written into '%s'\n",
                     program_desc().name, static_cast<unsigned>(frame_number),
                     crt::native_path(options.screenshot_dir).c_str());
    }
    shot_key_frame_end();
    frame_limiter_wait();
    if (options.frame_report) frame_report_frame();
    if (options.frames != 0 && frame_number == options.frames) quit_as_f5();
}

// Makes the executable's folder current; where it is unknown, the start-up folder stays.
static void enter_exe_folder() {
    char folder[MAX_PATH];
    if (path_exe_folder(folder, sizeof folder)) SetCurrentDirectoryA(folder);
}

int app_startup(HINSTANCE instance, const ProgramDesc& program, const AppOptions& given) {
    program_use(program);
    options = given;
    frame_number = 0;
    shots_lost = 0;
    app = AppState{};
    show_fatal_use_box(!options_automated(options));
    if (!single_instance_acquire(app)) return 0;
    settings_load("KESTOR.TXT");
    settings_check("KESTOR.TXT");
    enter_exe_folder();
    int32_t width;
    int32_t height;
    if (!settings_get_int("WIDTH", &width)) width = 800;
    if (!settings_get_int("HEIGHT", &height)) height = 600;
    screen_size_set(width, height);
    app.instance = instance;
    window_create(instance, window_proc);
    perf_clock_init(FRAME_RATE);
    keyboard_init();
    mouse_init();
    frame_limiter_init(FRAME_RATE);
    if (options.no_frame_limit) frame_limiter_set_enabled(0);
    frame_report_init();
    WindowSlot& slot = window_slot(0);
    graphics_init(slot.window, slot.client_width, slot.client_height);
    const ProgramDesc& running = program_desc();
    scene_runner_set_tables(running.scene_table, running.scene_count, running.launcher_table,
                            running.launcher_count);
    scene_runner_init();
    return 1;
}

int app_loop_turn() {
    if (PeekMessageA(&app.message, nullptr, 0, 0, PM_REMOVE)) {
        if (app.message.message == WM_QUIT) return 0;
        TranslateMessage(&app.message);
        DispatchMessageA(&app.message);
    } else {
        run_frame();
    }
    window_enable(0);
    return 1;
}

void app_shutdown() {
    scene_runner_shutdown();
    graphics_shutdown();
    frame_limiter_end();
    mouse_end();
    keyboard_end();
    perf_clock_end();
    settings_end();
    single_instance_release(app);
}

// The program's own arguments: to its parser, or refused when it takes none.
static int take_program_args(const ProgramDesc& program, const AppOptions& given, std::string* error) {
    const std::vector<std::string>& rest = given.program_args;
    if (program.args == nullptr) {
        if (rest.empty()) return 1;
        *error = options_unknown(rest[0]);
        return 0;
    }
    std::vector<const char*> args;
    for (const std::string& arg : rest) args.push_back(arg.c_str());
    return program.args(static_cast<int32_t>(args.size()), args.data(), error);
}

int app_run(HINSTANCE instance, const char* command_line, const ProgramDesc& program) {
    program_use(program);
    const ProgramDesc& running = program_desc();
    AppOptions given;
    std::string error;
    if (!options_parse(command_line, &given, &error) ||
        (!given.help && (!take_program_args(running, given, &error) || !options_prepare(&given, &error)))) {
        std::fprintf(stderr, "%s: %s\n", running.name, error.c_str());
        return 2;
    }
    if (given.help) {
        std::fputs(options_usage(running).c_str(), stdout);
        return 0;
    }
    if (given.version) {
        std::printf("%s %s\n", running.name, PAKRO_VERSION);
        return 0;
    }
    if (!app_startup(instance, program, given)) return 0;
    while (app_loop_turn()) {
    }
    app_shutdown();
    if (given.frame_report) std::fputs(frame_report_text().c_str(), stdout);
    return shots_lost != 0 ? EXIT_SHOTS_LOST : 0;
}
