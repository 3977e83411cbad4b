// The entry point run in the test process: the order of start-up, frames and shutdown as
// recorded by the linker wrappers around the real modules, and the ways the loop ends.
#include <SDL.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/frame_limiter.h"
#include "app/input.h"
#include "app/window.h"
#include "render/notice.h"
#include "scenes/showcase_program.h"
#include "render/screenshot.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_test.h"
#include "platform/win32/win32_window.h"
#include "tests/app/call_record.h"
#include "tests/support/support.h"

namespace {

// Each test runs WinMain to its end inside the test process and compares the recorded call names
// with a sequence built from these three lists: start-up once, the frame list once per loop turn,
// shutdown once. While WinMain runs, the test can act only through call_hook, which fires just
// before each wrapped call; from there it inspects state or posts input for a later turn to
// handle. The record and the hook are global, so the fixture resets them around each test.
const std::vector<std::string> STARTUP = {"settings_load",   "window_create",      "perf_clock_init",
                                          "keyboard_init",   "mouse_init",         "frame_limiter_init",
                                          "graphics_init",   "scene_runner_init"};
const std::vector<std::string> FRAME = {"perf_mark_frame_start", "keyboard_update", "mouse_update",
                                        "scene_runner_step",     "graphics_frame",  "frame_limiter_wait"};
const std::vector<std::string> SHUTDOWN = {"scene_runner_shutdown", "graphics_shutdown", "frame_limiter_end",
                                           "mouse_end",             "keyboard_end",      "perf_clock_end",
                                           "settings_end"};

class Entry : public ::testing::Test {
protected:
    void SetUp() override {
        // The guard's lock lives in a private runtime folder, away from other runs.
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        recorded_calls().clear();
        call_hook = nullptr;
    }
    // Hooks often capture a test's locals by reference, so none may stay set once the test body
    // has returned.
    void TearDown() override { call_hook = nullptr; }

    int run(const char* command_line) {
        std::string line = command_line;
        return app_run(GetModuleHandleA(nullptr), line.c_str(), SHOWCASE_PROGRAM);
    }
    // Calls to the hooked frame step so far: the number of the frame being run.
    static int frames_so_far() {
        int n = 0;
        for (const std::string& c : recorded_calls()) n += c == "scene_runner_step";
        return n;
    }
    static int count(const std::string& name) {
        int n = 0;
        for (const std::string& c : recorded_calls()) n += c == name;
        return n;
    }
    test::TempDir runtime;
};

// The complete record of a run with the given number of frames. Comparing whole lists catches
// extra and missing calls as well as wrong order.
std::vector<std::string> expected_run(int frames) {
    std::vector<std::string> out = STARTUP;
    for (int i = 0; i < frames; ++i) out.insert(out.end(), FRAME.begin(), FRAME.end());
    out.insert(out.end(), SHUTDOWN.begin(), SHUTDOWN.end());
    return out;
}

// Looks at the state in the middle of start-up, just before graphics_init runs, and at the
// window's enabled state in each frame.
TEST_F(Entry, StartupFramesAndShutdownRunInOrder) {
    std::vector<bool> enabled_in_frame;
    bool checked_graphics_init = false;
    call_hook = [&](const std::string& name) {
        if (name == "graphics_init") {
            // The guard is held, and the window exists, is disabled and has the screen size.
            EXPECT_NE(app_state().guard, nullptr);
            EXPECT_EQ(app_state().instance, GetModuleHandleA(nullptr));
            HWND window = window_slot(0).window;
            EXPECT_TRUE(IsWindow(window));
            EXPECT_FALSE(IsWindowEnabled(window));
            RECT rect;
            GetClientRect(window, &rect);
            EXPECT_EQ(rect.right, screen_width());
            EXPECT_EQ(rect.bottom, screen_height());
            EXPECT_EQ(frame_limiter_enabled(), 1);
            // Shows that the hook reached this branch; without the flag the checks above could be
            // skipped unnoticed.
            checked_graphics_init = true;
        }
        if (name == "scene_runner_step") enabled_in_frame.push_back(IsWindowEnabled(window_slot(0).window) != 0);
    };
    EXPECT_EQ(run("--frames 3"), 0);
    EXPECT_TRUE(checked_graphics_init);
    EXPECT_EQ(recorded_calls(), expected_run(3));
    // Created disabled; enabled at the end of the first loop turn.
    EXPECT_EQ(enabled_in_frame, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(app_state().guard, nullptr);  // released at shutdown
}

// Frames 2 and 3 are listed, so the expected record is one plain frame followed by two with the
// extra call.
TEST_F(Entry, ScreenshotIsRequestedAfterTheSceneStepOfListedFrames) {
    test::TempDir shots;
    std::string line = "--frames 3 --no-frame-limit --screenshot-at 2,3 --screenshot-dir " + shots.path();
    bool limiter_was_off = false;
    call_hook = [&](const std::string& name) {
        // Sampled at graphics_init, so the option must have switched the limiter off before the
        // first frame.
        if (name == "graphics_init") limiter_was_off = frame_limiter_enabled() == 0;
    };
    EXPECT_EQ(run(line.c_str()), 0);
    std::vector<std::string> shot_frame = FRAME;
    // Index 4 falls between scene_runner_step at index 3 and graphics_frame.
    shot_frame.insert(shot_frame.begin() + 4, "screenshot_request");  // before graphics_frame
    std::vector<std::string> expected = STARTUP;
    for (const std::vector<std::string>& frame : {FRAME, shot_frame, shot_frame}) {
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    expected.insert(expected.end(), SHUTDOWN.begin(), SHUTDOWN.end());
    EXPECT_EQ(recorded_calls(), expected);
    EXPECT_TRUE(limiter_was_off);
}

// The test holds the named mutex itself, playing the part of a first instance. The run still
// returns 0, and the empty record shows that it never got as far as settings_load.
TEST_F(Entry, SecondInstanceEndsBeforeReadingSettings) {
    HANDLE other = CreateMutexA(nullptr, FALSE, "TinselOrbitEval");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(run(""), 0);
    EXPECT_TRUE(recorded_calls().empty());
    CloseHandle(other);
}

// A frame count that is not a number must end the run with code 2 and no wrapped call made.
TEST_F(Entry, BadOptionsEndWithCode2BeforeAnything) {
    EXPECT_EQ(run("--frames nine"), 2);
    EXPECT_TRUE(recorded_calls().empty());
}

// Each way of ending: what the test does during the first frame, to be seen on the next
// loop turns.
enum class Ending { f5_key, close_button, end_session, terminate_signal };

const char* ending_name(Ending e) {
    switch (e) {
    case Ending::f5_key: return "F5";
    case Ending::close_button: return "CloseButton";
    case Ending::end_session: return "EndSession";
    case Ending::terminate_signal: return "Sigterm";
    }
    return "?";
}

// GoogleTest finds this overload through the argument's namespace and prints the name instead of
// raw bytes when a case fails.
void PrintTo(Ending e, std::ostream* out) { *out << ending_name(e); }

class EntryEnding : public Entry, public ::testing::WithParamInterface<Ending> {};

// Each case runs without a frame count, so only the injected event can end the loop. The expected
// record holds exactly one frame: the quit must be noticed before a second one starts.
TEST_P(EntryEnding, LoopLeavesOnTheQuitMessageAndShutsDown) {
    // Installed before the run, so that the raised SIGTERM meets a handler instead of the default
    // action, which would end the test process.
    win32_signals_install();
    call_hook = [](const std::string& name) {
        // Acts only once, in the first frame's scene step.
        if (name != "scene_runner_step" || frames_so_far() != 1) return;
        HWND window = window_slot(0).window;
        SDL_Event e{};
        switch (GetParam()) {
        case Ending::f5_key:
            e.type = SDL_KEYDOWN;
            // SDL events name their window by SDL's own id, so the handle is translated first; the
            // close event below needs the same.
            e.key.windowID = SDL_GetWindowID(win32_sdl_window(window));
            e.key.keysym.sym = SDLK_F5;
            SDL_PushEvent(&e);
            break;
        case Ending::close_button:
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            e.window.windowID = SDL_GetWindowID(win32_sdl_window(window));
            SDL_PushEvent(&e);
            break;
        case Ending::end_session:
            PostMessageA(window, WM_ENDSESSION, FALSE, 0);  // whatever its arguments say
            break;
        case Ending::terminate_signal:
            raise(SIGTERM);
            break;
        }
    };
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(recorded_calls(), expected_run(1));
}

// The generator puts the ending's name into the test name, such as F5 or Sigterm, in place of an
// index.
INSTANTIATE_TEST_SUITE_P(Ways, EntryEnding,
                         ::testing::Values(Ending::f5_key, Ending::close_button, Ending::end_session,
                                           Ending::terminate_signal),
                         [](const auto& info) { return std::string(ending_name(info.param)); });

// The press posted in frame 1 shows as 0 from frame 2. The key stays down through frame 3 without
// flipping again, its release changes nothing, and the second press in frame 4 shows as 1 in frame
// 5.
TEST_F(Entry, LimiterFlipsOncePerPressOfL) {
    std::vector<int> enabled;
    call_hook = [&](const std::string& name) {
        if (name != "scene_runner_step") return;
        enabled.push_back(frame_limiter_enabled());
        HWND window = window_slot(0).window;
        switch (frames_so_far()) {
        case 1: PostMessageA(window, WM_KEYDOWN, 'L', 0); break;
        case 3: PostMessageA(window, WM_KEYUP, 'L', 0); break;
        case 4: PostMessageA(window, WM_KEYDOWN, 'L', 0); break;
        default: break;
        }
    };
    EXPECT_EQ(run("--frames 5"), 0);
    EXPECT_EQ(enabled, (std::vector<int>{1, 0, 0, 0, 1}));
}

// Frame 1 sees x = 0 and posts 200 moves, with x from 1 to 200. Frame 2 must already see 200, so
// the whole queue was handled in between; a loop taking one message per frame would show 1.
TEST_F(Entry, MessagesAreDrainedBeforeTheNextFrame) {
    std::vector<int32_t> seen_x;
    call_hook = [&](const std::string& name) {
        if (name != "scene_runner_step") return;
        int32_t x, y;
        mouse_position(&x, &y);
        seen_x.push_back(x);
        if (frames_so_far() == 1) {
            for (int i = 1; i <= 200; ++i) {
                // The low word carries x and the high word y, which stays at 7.
                PostMessageA(window_slot(0).window, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(i), 7));
            }
        }
    };
    EXPECT_EQ(run("--frames 2 --no-frame-limit"), 0);
    EXPECT_EQ(seen_x, (std::vector<int32_t>{0, 200}));
    EXPECT_EQ(count("graphics_frame"), 2);
}

// F12 under the automation options: a key repeat is no new press (in the press's frame or
// in later ones), and a shot that the
// automation asks for in the same frame goes first, F12's in the next frame, into shots/
// beside the executable (here a copy's path, given by the module path hook).
TEST_F(Entry, F12ShotWaitsForTheAutomationsAndRepeatsTakeNone) {
    test::TempDir exe_dir, automation;
    win32_test_module_path(exe_dir.file("pakro").c_str());
    std::vector<int> requested_in;
    std::string notice_after;
    call_hook = [&](const std::string& name) {
        if (name == "screenshot_request") requested_in.push_back(frames_so_far());
        if (name != "scene_runner_step") return;
        HWND window = window_slot(0).window;
        if (frames_so_far() == 1) {
            PostMessageA(window, WM_KEYDOWN, VK_F12, 1);
            PostMessageA(window, WM_KEYDOWN, VK_F12, 1 | (1 << 30));  // held: a repeat
        }
        // Still held: repeats in later frames, after the shot, take none either.
        if (frames_so_far() == 3 || frames_so_far() == 5) PostMessageA(window, WM_KEYDOWN, VK_F12, 1 | (1 << 30));
        if (frames_so_far() == 4) notice_after = notice_text();
    };
    const std::string line = "--frames 7 --no-frame-limit --screenshot-at 2 --screenshot-dir " + automation.path();
    EXPECT_EQ(run(line.c_str()), 0);
    win32_test_module_path(nullptr);
    EXPECT_EQ(requested_in, (std::vector<int>{2, 3}));
    int shots = 0;
    for (const auto& entry : std::filesystem::directory_iterator(exe_dir.file("shots"))) {
        ++shots;
        EXPECT_NE(notice_after.find("shots\\" + entry.path().filename().string()), std::string::npos) << notice_after;
    }
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(automation.path()), {}), 1);
}

// F12's shot that cannot be written whole (here past the file-size limit) is said as not
// saved, on screen and on standard error, and leaves no file in shots/.
TEST_F(Entry, F12ShotThatCannotBeWrittenWholeIsSaidNotSaved) {
    test::TempDir exe_dir;
    win32_test_module_path(exe_dir.file("pakro").c_str());
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    void (*const xfsz)(int) = signal(SIGXFSZ, SIG_IGN);
    std::string notice_after;
    call_hook = [&](const std::string& name) {
        if (name != "scene_runner_step") return;
        if (frames_so_far() == 1) {
            rlimit small = unlimited;
            small.rlim_cur = 100000;  // an 800 x 600 shot takes 1,440,054 bytes
            setrlimit(RLIMIT_FSIZE, &small);
            PostMessageA(window_slot(0).window, WM_KEYDOWN, VK_F12, 1);
        }
        if (frames_so_far() == 3) {
            setrlimit(RLIMIT_FSIZE, &unlimited);
            notice_after = notice_text();
        }
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run("--frames 3 --no-frame-limit"), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &unlimited);
    signal(SIGXFSZ, xfsz);
    win32_test_module_path(nullptr);
    // "保存できませんでした" in Shift-JIS.
    EXPECT_EQ(notice_after, "\x95\xDB\x91\xB6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD");
    EXPECT_NE(err.find("pakro: no screenshot: cannot write into '" + exe_dir.file("shots") + "'"), std::string::npos)
        << err;
    EXPECT_TRUE(std::filesystem::is_directory(exe_dir.file("shots")));
    EXPECT_TRUE(std::filesystem::is_empty(exe_dir.file("shots")));
}

// F12 passes over names in shots/ taken by a FIFO and a folder, as the writer passes over
// any taken name, and the notice names the file it wrote.
TEST_F(Entry, F12PassesOverNamesTakenByAFifoOrAFolder) {
    test::TempDir exe_dir, automation;
    win32_test_module_path(exe_dir.file("pakro").c_str());
    std::filesystem::create_directory(exe_dir.file("shots"));
    std::string want, notice_after;
    call_hook = [&](const std::string& name) {
        if (name != "scene_runner_step") return;
        if (frames_so_far() == 2) {
            // Frame 1's shot shows the counter: F12's shot would take the next number.
            const std::string last = std::filesystem::path(screenshot_written()).filename();
            ASSERT_EQ(last.size(), 12u) << last;
            const int n = std::stoi(last.substr(2));
            char name[32];
            std::snprintf(name, sizeof name, "vv%06d.bmp", n + 1);
            ASSERT_EQ(mkfifo(exe_dir.file("shots/" + std::string(name)).c_str(), 0600), 0);
            std::snprintf(name, sizeof name, "vv%06d.bmp", n + 2);
            ASSERT_EQ(mkdir(exe_dir.file("shots/" + std::string(name)).c_str(), 0700), 0);
            std::snprintf(name, sizeof name, "vv%06d.bmp", n + 3);
            want = name;
            PostMessageA(window_slot(0).window, WM_KEYDOWN, VK_F12, 1);
        }
        if (frames_so_far() == 4) notice_after = notice_text();
    };
    const std::string line = "--frames 4 --no-frame-limit --screenshot-at 1 --screenshot-dir " + automation.path();
    EXPECT_EQ(run(line.c_str()), 0);
    win32_test_module_path(nullptr);
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(exe_dir.file("shots/" + want)));
    EXPECT_NE(notice_after.find("shots\\" + want), std::string::npos) << notice_after;
}

}  // namespace

namespace {

// Programs of their own: the description's guard, window, arguments and tables.
std::vector<std::string> scene_calls;

void one_init(uint8_t*, int32_t) { scene_calls.push_back("one.init"); }
int32_t one_update(uint8_t*, int32_t) {
    scene_calls.push_back("one.update");
    return key_trig_escape();
}
void two_init(uint8_t*, int32_t) { scene_calls.push_back("two.init"); }
int32_t two_update(uint8_t*, int32_t) {
    scene_calls.push_back("two.update");
    return key_trig_escape();
}
void scene_exit(uint8_t*, int32_t) { scene_calls.push_back("exit"); }
void top_init(uint8_t* work, int32_t size) {
    scene_calls.push_back("launcher.init");
    launcher_init(work, size);
}

const SceneEntry OTHER_SCENES[] = {{"ONE", one_init, one_update, scene_exit, nullptr}};
const ProgramDesc OTHER = {
    .name = "other",
    .title = "other program",
    .window_class = "otherwin",
    .guard_name = "OtherProgramGuard",
    .scene_table = OTHER_SCENES,
    .scene_count = 1,
};

// Runs a program of the test's own for the given command line. Shutdown releases the guard
// but, as the process would end there, leaves its handle open: it is closed here so that
// the next run in this process can start.
int run_program(const ProgramDesc& program, const char* command_line) {
    scene_calls.clear();
    HANDLE guard = nullptr;
    const auto test_hook = call_hook;
    call_hook = [&](const std::string& name) {
        if (name == "scene_runner_shutdown") guard = app_state().guard;
        if (test_hook) test_hook(name);
    };
    const int code = app_run(GetModuleHandleA(nullptr), command_line, program);
    call_hook = test_hook;
    if (guard != nullptr) CloseHandle(guard);
    return code;
}

// The showcase's guard stops only the showcase: another program runs beside it, and a
// program's own guard stops a second copy of it alone.
TEST_F(Entry, AProgramIsStoppedOnlyByItsOwnGuard) {
    struct Case {
        const char* held;
        const ProgramDesc* program;
        bool runs;
    };
    const ProgramDesc unguarded = {.name = "free", .scene_table = OTHER_SCENES, .scene_count = 1};
    const Case cases[] = {
        {"TinselOrbitEval", &OTHER, true},
        {"OtherProgramGuard", &OTHER, false},
        {"OtherProgramGuard", &SHOWCASE_PROGRAM, true},
        {"OtherProgramGuard", &unguarded, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " held, " + c.program->name + " started");
        HANDLE other = CreateMutexA(nullptr, FALSE, c.held);
        ASSERT_NE(other, nullptr);
        recorded_calls().clear();
        EXPECT_EQ(run_program(*c.program, "--frames 1 --no-frame-limit"), 0);
        EXPECT_EQ(recorded_calls(), c.runs ? expected_run(1) : std::vector<std::string>{});
        CloseHandle(other);
    }
}

// The window is the program's, and it runs in its executable's folder once KESTOR.TXT
// has been read from the folder it was started in.
TEST_F(Entry, AProgramGetsItsWindowAndItsExecutablesFolder) {
    test::TempDir exe_dir;
    win32_test_module_path(exe_dir.file("other").c_str());
    const std::filesystem::path started_in = std::filesystem::current_path();
    std::filesystem::path cwd_at_settings, cwd_at_graphics;
    std::string title, class_name;
    call_hook = [&](const std::string& name) {
        const std::filesystem::path cwd = std::filesystem::current_path();
        if (name == "settings_load") cwd_at_settings = cwd;
        if (name != "graphics_init") return;
        cwd_at_graphics = cwd;
        title = SDL_GetWindowTitle(win32_sdl_window(window_slot(0).window));
        class_name = window_slot(0).window_class.lpszClassName;
    };
    EXPECT_EQ(run_program(OTHER, "--frames 1"), 0);
    win32_test_module_path(nullptr);
    std::filesystem::current_path(started_in);
    EXPECT_EQ(cwd_at_settings, started_in);
    EXPECT_EQ(cwd_at_graphics, std::filesystem::path(exe_dir.path()));
    EXPECT_EQ(title, "other program");
    EXPECT_EQ(class_name, "otherwin");
}

std::vector<std::string> given_args;
int take_args(int32_t count, const char* const* args, std::string* error) {
    given_args.assign(args, args + count);
    if (count > 0 && std::string(args[0]) == "--bad") {
        *error = "--bad is refused";
        return 0;
    }
    return 1;
}

// The framework takes its options; the program gets the rest, in order, or refuses them.
TEST_F(Entry, AProgramsOwnArgumentsReachItAfterTheFrameworksOptions) {
    ProgramDesc with_args = OTHER;
    with_args.args = take_args;
    EXPECT_EQ(run_program(with_args, "pack.pak --frames 1 --no-frame-limit -v \"two words\""), 0);
    EXPECT_EQ(given_args, (std::vector<std::string>{"pack.pak", "-v", "two words"}));
    EXPECT_EQ(count("graphics_frame"), 1);

    struct Refused {
        const ProgramDesc* program;
        const char* line;
    };
    for (const Refused& r : {Refused{&with_args, "--bad --frames 1"}, Refused{&OTHER, "--frames 1 extra"}}) {
        SCOPED_TRACE(r.line);
        recorded_calls().clear();
        EXPECT_EQ(run_program(*r.program, r.line), 2);
        EXPECT_TRUE(recorded_calls().empty());
    }
    given_args.clear();
    EXPECT_EQ(run_program(with_args, "--help --bad"), 0);  // help alone: the program is not asked
    EXPECT_TRUE(given_args.empty());
}

// A launcher table of several entries, driven by real key messages: an entry that cannot
// run keeps the launcher choosing, Down and Up move the choice when a scene has finished
// (here on Escape), and Escape while the launcher has nothing to run ends the launcher,
// which the top level enters again with the first entry chosen.
TEST_F(Entry, ALauncherTableChoosesWithUpDownAndEscape) {
    const SceneEntry top[] = {{"LAUNCHER", top_init, launcher_update, launcher_exit, nullptr}};
    const SceneEntry scenes[] = {
        {"IDLE", nullptr, nullptr, nullptr, nullptr},
        {"ONE", one_init, one_update, scene_exit, nullptr},
        {"TWO", two_init, two_update, scene_exit, nullptr},
    };
    ProgramDesc menu = OTHER;
    menu.scene_table = top;
    menu.launcher_table = scenes;
    menu.launcher_count = 3;
    // Keys that go down before frame N (posted during frame N - 1), each let go a frame later.
    const std::vector<std::pair<int, std::vector<WPARAM>>> presses = {
        {3, {VK_DOWN}}, {5, {VK_ESCAPE}}, {6, {VK_DOWN}}, {8, {VK_ESCAPE}}, {9, {VK_UP}}, {11, {VK_ESCAPE}},
        {12, {VK_UP}}, {14, {VK_ESCAPE}},
    };
    call_hook = [&](const std::string& name) {
        if (name != "scene_runner_step") return;
        HWND window = window_slot(0).window;
        for (const auto& [frame, keys] : presses) {
            for (WPARAM key : keys) {
                if (frames_so_far() == frame - 1) PostMessageA(window, WM_KEYDOWN, key, 1);
                if (frames_so_far() == frame) PostMessageA(window, WM_KEYUP, key, 1);
            }
        }
    };
    EXPECT_EQ(run_program(menu, "--frames 16 --no-frame-limit"), 0);
    const std::vector<std::string> expected = {
        "launcher.init",                          // 1; 2: IDLE chosen, cannot run
        "one.init",                               // 3: Down
        "one.update",                             // 4
        "one.update", "exit",                     // 5: Escape finishes ONE
        "two.init",                               // 6: Down
        "two.update", "two.update", "exit",       // 7, 8: Escape
        "one.init",                               // 9: Up
        "one.update", "one.update", "exit",       // 10, 11: Escape
        // 12: Up chooses IDLE; 14: Escape ends the launcher; 15: entered again at IDLE
        "launcher.init",
    };
    EXPECT_EQ(scene_calls, expected);
}

}  // namespace
