// Windows, the message queue and input on SDL's dummy video driver: real SDL windows
// and real SDL events pushed into SDL's queue.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_test.h"
#include "platform/win32/win32_window.h"
#include "tests/support/support.h"

namespace {

// Shared by all windows using record_proc and kept between tests, so a test clears it before the
// step it wants to look at.
std::vector<MSG> seen;  // every message the test window procedure got, in order

// Records before the default processing runs, so a message that this processing sends in turn is
// listed after its cause: WM_CLOSE, then WM_DESTROY.
LRESULT record_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    seen.push_back(MSG{window, message, wparam, lparam, 0, {0, 0}});
    return DefWindowProcA(window, message, wparam, lparam);
}

std::vector<UINT> seen_messages() {
    std::vector<UINT> out;
    for (const MSG& m : seen) out.push_back(m.message);
    return out;
}

// Creates a window of the given client size the way the program does: outer size = client
// size plus twice the dialog frame and the caption.
HWND create_test_window(int client_width, int client_height, DWORD style) {
    // The class outlives the windows and a second registration of its name fails, so it is
    // registered once per process.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = record_proc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = "testwin";
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_NE(RegisterClassExA(&wc), 0);
        registered = true;
    }
    // The frame added here is what window creation must take off again: 800 plus two frame widths
    // outside has to give a client area of exactly 800.
    int outer_width = client_width + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    int outer_height = client_height + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    // The title is 12 bytes of double-byte text for the six characters that the title test expects
    // SDL to show in UTF-8.
    return CreateWindowExA(0, "testwin", "\x82\xCA\x82\xDB\x82\xA9\x82\xE9\x82\xDD\x81\x5B", style, CW_USEDEFAULT,
                           CW_USEDEFAULT, outer_width, outer_height, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

// Empties the queue without blocking. The optional list gets what was taken from the queue, while
// "seen" gets what reached the window procedure, which includes messages sent directly, such as
// WM_ENABLE.
void drain(std::vector<MSG>* out = nullptr) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (out != nullptr) out->push_back(msg);
        // WM_QUIT is meant for the loop and belongs to no window, so it is listed but not
        // dispatched.
        if (msg.message != WM_QUIT) DispatchMessageA(&msg);
    }
}

// Fills in the key symbol but leaves the scancode at 0, so the translation has to work from the
// symbol. Pushed events do not change SDL's own keyboard state either, so the emulated key state
// must follow the events.
void push_key(HWND window, SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(win32_sdl_window(window));
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Gives every test a visible 800 by 600 window that starts disabled; tests that need input must
// call EnableWindow first. TearDown also runs for tests that already closed the window.
class Win32Window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(win32_video_available());
        window = create_test_window(800, 600, WS_VISIBLE | WS_DISABLED | WS_SYSMENU | WS_MINIMIZEBOX);
        ASSERT_NE(window, nullptr);
        // Dispatches what creation left in the queue before the record is cleared; in the other
        // order those messages would show up in the test.
        drain();
        seen.clear();
    }
    void TearDown() override {
        DestroyWindow(window);
        // The queue is shared by the whole process, so leftovers would otherwise reach the next
        // test.
        drain();
    }
    HWND window = nullptr;
};

TEST_F(Win32Window, ClientAreaIsTheOuterSizeLessTheFrameAndTitleIsShownAsUtf8) {
    RECT rect;
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right - rect.left, 800);
    EXPECT_EQ(rect.bottom - rect.top, 600);
    int w = 0, h = 0;
    // SDL counts the size without the frame, so it must agree with the client rectangle and not
    // with the outer size.
    SDL_GetWindowSize(win32_sdl_window(window), &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(win32_sdl_window(window))), "ぬぽかるみー");
    EXPECT_TRUE(SDL_GetWindowFlags(win32_sdl_window(window)) & SDL_WINDOW_SHOWN);

    // Created without WS_VISIBLE, so the SDL window has to stay hidden.
    HWND other = create_test_window(1024, 768, WS_SYSMENU);
    ASSERT_TRUE(GetClientRect(other, &rect));
    EXPECT_EQ(rect.right, 1024);
    EXPECT_EQ(rect.bottom, 768);
    EXPECT_TRUE(SDL_GetWindowFlags(win32_sdl_window(other)) & SDL_WINDOW_HIDDEN);
    DestroyWindow(other);
}

TEST_F(Win32Window, CreationSendsCreateAndUnknownClassFails) {
    seen.clear();
    HWND other = create_test_window(64, 64, 0);
    // No drain is needed: WM_CREATE is sent to the procedure before CreateWindowExA returns.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().message, static_cast<UINT>(WM_CREATE));
    DestroyWindow(other);
    EXPECT_EQ(CreateWindowExA(0, "nosuchclass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    WNDCLASSEXA duplicate{};
    duplicate.cbSize = sizeof duplicate;
    duplicate.lpfnWndProc = record_proc;
    duplicate.lpszClassName = "TESTWIN";  // class names ignore case
    EXPECT_EQ(RegisterClassExA(&duplicate), 0);
}

TEST_F(Win32Window, EnableReportsThePreviousStateAndSendsEnable) {
    EXPECT_FALSE(IsWindowEnabled(window));
    // The result tells whether the window was disabled before the call, not whether the call
    // worked; that is why the second call returns FALSE.
    EXPECT_TRUE(EnableWindow(window, TRUE));   // was disabled
    EXPECT_FALSE(EnableWindow(window, TRUE));  // already enabled: no message
    EXPECT_TRUE(IsWindowEnabled(window));
    // Two calls give one message, because only a change of state sends it. It goes straight to the
    // procedure without passing through the queue.
    EXPECT_EQ(seen_messages(), std::vector<UINT>{WM_ENABLE});
    EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(TRUE));
}

TEST_F(Win32Window, CloseDestroysThroughDefaultProcessing) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(win32_sdl_window(window));
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    drain();
    // The procedure leaves WM_CLOSE to DefWindowProcA, which destroys the window. From then on the
    // handle is dead: it has no SDL window and takes no posted messages.
    EXPECT_EQ(seen_messages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(win32_sdl_window(window), nullptr);
    EXPECT_FALSE(PostMessageA(window, WM_NULL, 0, 0));
}

TEST_F(Win32Window, PostedMessagesComeInOrderThenQuitWhenNothingIsPosted) {
    PostMessageA(window, WM_SIZE, 0, 0);
    // Called before the WM_NULL below is posted, yet WM_QUIT must come out last: the quit request
    // is held back until no posted message is left.
    PostQuitMessage(7);
    PostMessageA(nullptr, WM_NULL, 1, 2);
    MSG msg;
    // PM_NOREMOVE only looks, so the drain below gets the same WM_SIZE again and counts three
    // messages.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_SIZE));
    std::vector<MSG> got;
    drain(&got);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(got[0].hwnd, window);
    EXPECT_EQ(got[1].message, static_cast<UINT>(WM_NULL));
    EXPECT_EQ(got[1].hwnd, nullptr);
    EXPECT_EQ(got[2].message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(got[2].wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // quit is given once
}

TEST_F(Win32Window, SdlKeysBecomeKeyMessagesAndKeyStateFollowsTakenMessages) {
    EnableWindow(window, TRUE);
    push_key(window, SDLK_F5, true);
    push_key(window, SDLK_l, true);
    push_key(window, SDLK_l, false);
    // One byte for each virtual key code; the bit 0x80 means the key is down.
    BYTE keys[256];
    MSG msg;
    // Takes only the F5 press and leaves both L messages waiting. The two key states now differ:
    // GetKeyboardState moves on as messages are taken, GetAsyncKeyState as input arrives.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_F5));
    GetKeyboardState(keys);
    EXPECT_TRUE(keys[VK_F5] & 0x80);
    EXPECT_FALSE(keys['L'] & 0x80);              // its message is not taken yet
    EXPECT_TRUE(GetAsyncKeyState('L') == 0);     // the physical state saw press and release
    EXPECT_TRUE(GetAsyncKeyState(VK_F5) & 0x8000);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('L'));
    GetKeyboardState(keys);
    EXPECT_TRUE(keys['L'] & 0x80);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYUP));
    // Bit 31 of lParam is set on a release.
    EXPECT_TRUE(msg.lParam & (1u << 31));
    GetKeyboardState(keys);
    EXPECT_FALSE(keys['L'] & 0x80);
    // Lets F5 go again, because the key state lasts longer than this test's window.
    push_key(window, SDLK_F5, false);
    drain();
}

TEST_F(Win32Window, DisabledWindowGetsNoInput) {
    // The window is still disabled from SetUp, so neither the key nor the mouse move may produce a
    // message.
    push_key(window, SDLK_SPACE, true);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(win32_sdl_window(window));
    e.motion.x = 5;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    std::vector<MSG> got;
    drain(&got);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(GetAsyncKeyState(VK_SPACE) & 0x8000);  // the key is down all the same
    push_key(window, SDLK_SPACE, false);
    drain();
}

TEST_F(Win32Window, SidedModifiersSetTheGenericKey) {
    EnableWindow(window, TRUE);
    push_key(window, SDLK_RSHIFT, true);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // The message carries the generic code; which of the two Shift keys it was shows only in the
    // key state table.
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_SHIFT));
    BYTE keys[256];
    GetKeyboardState(keys);
    EXPECT_TRUE(keys[VK_SHIFT] & 0x80);
    EXPECT_TRUE(keys[VK_RSHIFT] & 0x80);
    EXPECT_FALSE(keys[VK_LSHIFT] & 0x80);
    push_key(window, SDLK_RSHIFT, false);
    drain();
    GetKeyboardState(keys);
    EXPECT_FALSE(keys[VK_SHIFT] & 0x80);
}

TEST_F(Win32Window, MouseMoveRestoresTheClassCursorAndWheelGivesNotches) {
    EnableWindow(window, TRUE);
    // Starts from no cursor, so the arrow found at the end must have been set by the mouse move.
    SetCursor(nullptr);
    EXPECT_EQ(win32_test_cursor(), nullptr);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(win32_sdl_window(window));
    e.motion.x = 640;
    e.motion.y = 300;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = e.motion.windowID;
    wheel.wheel.y = -1;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    // Drops the WM_ENABLE that EnableWindow has recorded.
    seen.clear();
    drain();
    // WM_SETCURSOR goes before the move itself, and its default processing puts back the class
    // cursor, the arrow set in create_test_window.
    ASSERT_EQ(seen_messages(), (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_MOUSEWHEEL}));
    // lParam packs x into the low word and y into the high word.
    EXPECT_EQ(LOWORD(seen[1].lParam), 640);
    EXPECT_EQ(HIWORD(seen[1].lParam), 300);
    // One SDL wheel step of -1 becomes one full notch towards the user, -WHEEL_DELTA.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(seen[2].wParam), -WHEEL_DELTA);
    EXPECT_EQ(win32_test_cursor(), LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(Win32Window, AltF4ClosesTheWindow) {
    EnableWindow(window, TRUE);
    push_key(window, SDLK_LALT, true);
    push_key(window, SDLK_F4, true);
    drain();
    EXPECT_FALSE(IsWindow(window));
    // The window is gone, so its SDL window is null and these events carry window ID 0. The
    // releases are still sent, so that Alt and F4 do not count as held in later tests.
    push_key(window, SDLK_F4, false);
    push_key(window, SDLK_LALT, false);
    drain();
}

TEST_F(Win32Window, TerminationSignalsArePostedAsEndSession) {
    win32_signals_install();
    // raise returns only after the handler has run, so the drain right after it must find exactly
    // one message. The window is still disabled, which does not hold this message back.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        raise(sig);
        std::vector<MSG> got;
        drain(&got);
        ASSERT_EQ(got.size(), 1u) << sig;
        EXPECT_EQ(got[0].message, static_cast<UINT>(WM_ENDSESSION));
        EXPECT_EQ(got[0].hwnd, window);
    }
}

// A process held in a blocking call (an open of a FIFO with no writer, which the handler's
// restart resumes) still ends on the signal, with exit code 0, and the file it was
// writing under a temporary name is removed. (The three signals share the handler; the
// test above shows each of them taken.)
TEST(Win32Signals, EndTheProcessDuringABlockingCall) {
    test::TempDir dir;
    const std::string fifo = dir.file("fifo");
    const std::string temporary = dir.file("shot.tmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (int sig : {SIGTERM}) {
        // The child writes a byte once its handler is installed and the temporary file is
        // registered. Without this handshake the signal could arrive too early and end the child
        // by default.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child leaves only through _exit, so it never goes on running the parent's tests.
        // Codes 8 and 9 mark a failed create and an open that returned, so 0 can only come from
        // the signal path.
        if (child == 0) {
            win32_signals_install();
            FILE* unfinished = crt::fopen(temporary.c_str(), "wbx");
            if (unfinished == nullptr) _exit(8);
            crt::remove_at_forced_exit(temporary.c_str());
            (void)!write(ready[1], "r", 1);
            open(fifo.c_str(), O_RDONLY);
            _exit(9);
        }
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        close(ready[1]);
        // The byte is sent before the child calls open, so this pause gives it time to block
        // there.
        usleep(100000);  // into the open
        kill(child, sig);
        int status = 0;
        pid_t done = 0;
        // Polls up to 300 times, 100 ms apart, about 30 seconds. WNOHANG gives 0 while the child
        // still runs.
        for (int i = 0; i < 300 && done == 0; ++i) {
            done = waitpid(child, &status, WNOHANG);
            if (done == 0) usleep(100000);
        }
        if (done == 0) {
            // SIGKILL cannot be caught, so a stuck child ends and is reaped here; "done" stays 0
            // and the assertion below reports it.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_NE(done, 0) << "still blocked after signal " << sig;
        // Tells a normal exit from death by the signal itself, for which the exit code would mean
        // nothing.
        EXPECT_TRUE(WIFEXITED(status)) << sig;
        EXPECT_EQ(WEXITSTATUS(status), 0) << sig;
        EXPECT_FALSE(test::file_exists(temporary)) << sig;
    }
}

}  // namespace

namespace {

void push_drop(HWND window, Uint32 type, const char* file) {
    SDL_Event e{};
    e.type = type;
    e.drop.windowID = SDL_GetWindowID(win32_sdl_window(window));
    // The text of an SDL drop event is freed by whoever takes the event, so it must be a copy from
    // SDL's allocator and not a literal.
    e.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Asks twice, as a program does: a null buffer gives the length without the terminator, then a
// buffer one larger takes the text. The '?' fill makes a missing terminator show.
std::string dropped_file(HDROP drop, UINT index) {
    const UINT length = DragQueryFileA(drop, index, nullptr, 0);
    std::string out(length + 1, '?');
    EXPECT_EQ(DragQueryFileA(drop, index, out.data(), length + 1), length);
    EXPECT_EQ(out[length], '\0');
    out.resize(length);
    return out;
}

// Drains the whole queue but returns only the drops. Their handles are still open, so the caller
// has to pass each one to DragFinish.
std::vector<MSG> drops_seen() {
    std::vector<MSG> got;
    drain(&got);
    std::vector<MSG> out;
    for (const MSG& m : got) {
        if (m.message == WM_DROPFILES) out.push_back(m);
    }
    return out;
}

TEST_F(Win32Window, DroppedFilesArriveAsOneDropFilesMessage) {
    EnableWindow(window, TRUE);
    DragAcceptFiles(window, TRUE);
    // Everything between begin and complete belongs to one drop, so two files give one message.
    push_drop(window, SDL_DROPBEGIN, nullptr);
    push_drop(window, SDL_DROPFILE, "/tmp/a folder/picture.png");
    push_drop(window, SDL_DROPFILE, "/tmp/\xE7\x94\xBB.jpg");
    push_drop(window, SDL_DROPCOMPLETE, nullptr);
    std::vector<MSG> drops = drops_seen();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].hwnd, window);
    HDROP drop = reinterpret_cast<HDROP>(drops[0].wParam);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    EXPECT_EQ(dropped_file(drop, 0), "\\tmp\\a folder\\picture.png");
    // Only the separators change; the UTF-8 bytes of the name pass through as they are.
    EXPECT_EQ(dropped_file(drop, 1), "\\tmp\\\xE7\x94\xBB.jpg");
    char small[5] = "xxxx";
    EXPECT_EQ(DragQueryFileA(drop, 0, small, sizeof small), 4u);  // cut, and terminated
    EXPECT_STREQ(small, "\\tmp");
    // Valid indexes are 0 and 1, so 2 is past the end and gives 0.
    EXPECT_EQ(DragQueryFileA(drop, 2, small, sizeof small), 0u);
    DragFinish(drop);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 0u);  // the handle is gone
}

TEST_F(Win32Window, OnlyAnEnabledWindowThatAcceptsFilesGetsADrop) {
    // Accepting files is not enough while the window is disabled; the second half turns it round,
    // with an enabled window that refuses them.
    DragAcceptFiles(window, TRUE);
    push_drop(window, SDL_DROPFILE, "/tmp/disabled.png");
    push_drop(window, SDL_DROPCOMPLETE, nullptr);
    EXPECT_TRUE(drops_seen().empty());
    EnableWindow(window, TRUE);
    DragAcceptFiles(window, FALSE);
    push_drop(window, SDL_DROPFILE, "/tmp/refused.png");
    push_drop(window, SDL_DROPCOMPLETE, nullptr);
    push_drop(window, SDL_DROPTEXT, "some text");
    EXPECT_TRUE(drops_seen().empty());
    EXPECT_FALSE(win32_test_drop_files(window, {"/tmp/refused.png"}));
}

TEST_F(Win32Window, TestHookPostsTheSameDropAndUnfinishedDropsAreBounded) {
    EnableWindow(window, TRUE);
    DragAcceptFiles(window, TRUE);
    std::vector<HDROP> held;
    // Holds every handle unfinished until the hook returns false, which happens once 16 are open.
    while (win32_test_drop_files(window, {"/data/p.bmp"})) {
        std::vector<MSG> drops = drops_seen();
        ASSERT_EQ(drops.size(), 1u);
        HDROP drop = reinterpret_cast<HDROP>(drops[0].wParam);
        EXPECT_EQ(dropped_file(drop, 0), "\\data\\p.bmp");
        held.push_back(drop);
        // Ends the loop with a failure if there were no limit at all.
        ASSERT_LE(held.size(), 64u);
    }
    EXPECT_EQ(held.size(), 16u);
    // Finishing one drop frees one place, so the next one is accepted again.
    DragFinish(held.back());
    held.pop_back();
    EXPECT_TRUE(win32_test_drop_files(window, {"/data/q.bmp"}));
    std::vector<MSG> drops = drops_seen();
    ASSERT_EQ(drops.size(), 1u);
    held.push_back(reinterpret_cast<HDROP>(drops[0].wParam));
    // The limit counts across the process, so handles left open here would take places from later
    // tests.
    for (HDROP drop : held) DragFinish(drop);
}

}  // namespace
