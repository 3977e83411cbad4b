// Keyboard snapshots and the mouse, driven through messages posted to the program's own
// window and dispatched to its window procedure, as the main loop does.
#include <SDL.h>

#include <cstdint>

#include "app/input.h"
#include "app/window.h"
#include "platform/win32/win32_window.h"
#include "platform/win32/win32_test.h"
#include "tests/support/support.h"

namespace {

// Drives the input code with real window messages and checks what its queries report after each
// simulated frame. SetUp creates a window and initialises keyboard and mouse, and TearDown
// destroys it again, so a test does not inherit the window of the one before. A test usually posts
// messages, which only queue up, and then calls next_frame, which dispatches them to the window
// procedure before the snapshots are updated. The queries are therefore checked after next_frame
// has returned. One test pushes SDL events instead, to tell the live key state apart from the
// snapshots.
class Input : public ::testing::Test {
protected:
    void SetUp() override {
        screen_size_set(320, 240);
        // A failure here ends SetUp; the test body is then skipped, but TearDown still runs, with
        // window still null.
        ASSERT_EQ(window_create(GetModuleHandleA(nullptr), window_proc), 1);
        window = window_slot(0).window;
        window_enable(0);
        // Whatever creating and enabling the window queued is dispatched before the two init
        // calls, so it cannot pass for input of the first frame.
        pump();
        keyboard_init();
        mouse_init();
    }
    void TearDown() override {
        DestroyWindow(window);
        pump();
    }
    static void pump() {
        MSG msg;
        // The null handle takes messages for any window of this thread. PeekMessage returns 0 on
        // an empty queue instead of blocking, which ends the loop.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Nothing reaches the window procedure until pump runs. A failed ASSERT_TRUE leaves only this
    // helper, so the test body goes on with the failure recorded.
    void post(UINT message, WPARAM wparam, LPARAM lparam = 0) { ASSERT_TRUE(PostMessageA(window, message, wparam, lparam)); }
    // One frame's input: the messages are drained first, then the per-frame updates.
    static void next_frame() {
        pump();
        keyboard_update();
        mouse_update();
    }
    HWND window = nullptr;
};

TEST_F(Input, TriggeredOnceHeldWhileDown) {
    post(WM_KEYDOWN, VK_DOWN);
    next_frame();
    EXPECT_EQ(key_trig_down(), 1);
    EXPECT_EQ(key_held_down(), 1);
    // No message arrives in this frame: the key stays held because no key-up came, but the trigger
    // needs a change from up to down between two updates.
    next_frame();
    EXPECT_EQ(key_trig_down(), 0);
    EXPECT_EQ(key_held_down(), 1);
    post(WM_KEYUP, VK_DOWN);
    next_frame();
    EXPECT_EQ(key_held_down(), 0);
    post(WM_KEYDOWN, VK_DOWN);
    next_frame();
    EXPECT_EQ(key_trig_down(), 1);  // a new press triggers again
}

TEST_F(Input, PressAndReleaseBetweenFramesIsNotSeen) {
    post(WM_KEYDOWN, VK_ESCAPE);
    // One pump dispatches both messages before keyboard_update looks, so the update finds the key
    // up again.
    post(WM_KEYUP, VK_ESCAPE);
    next_frame();
    EXPECT_EQ(key_trig_escape(), 0);
    EXPECT_EQ(key_held(VK_ESCAPE), 0);
}

TEST_F(Input, KeyHeldBeforeStartupIsNotTriggered) {
    post(WM_KEYDOWN, VK_SPACE);
    // pump alone marks the key as down without a keyboard_update. The keyboard_init that follows
    // takes the pressed key as its starting state, so the first update sees no new press.
    pump();
    keyboard_init();
    next_frame();
    EXPECT_EQ(key_trig_space(), 0);
    EXPECT_EQ(key_held_space(), 1);
}

TEST_F(Input, NamedQueriesReadTheirKeys) {
    struct Named {
        int vk;
        int (*trig)();
        int (*held)();
    };
    const Named named[] = {
        {VK_LEFT, key_trig_left, key_held_left},   {VK_RIGHT, key_trig_right, key_held_right},
        {VK_UP, key_trig_up, key_held_up},         {VK_DOWN, key_trig_down, key_held_down},
        {VK_RETURN, key_trig_enter, key_held_enter}, {VK_SPACE, key_trig_space, key_held_space},
        {VK_ESCAPE, key_trig_escape, nullptr},
    };
    for (const Named& n : named) {
        post(WM_KEYDOWN, static_cast<WPARAM>(n.vk));
        next_frame();
        EXPECT_EQ(n.trig(), 1) << n.vk;
        // Escape has no held query in the table.
        if (n.held != nullptr) {
            EXPECT_EQ(n.held(), 1) << n.vk;
        }
        // Releasing the key and running a frame shows the trigger falling back to 0 and leaves the
        // key up before the next entry.
        post(WM_KEYUP, static_cast<WPARAM>(n.vk));
        next_frame();
        EXPECT_EQ(n.trig(), 0) << n.vk;
    }
}

TEST_F(Input, AsyncQueryReadsThePhysicalStateNotTheSnapshots) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    // The event must name the SDL window behind this handle to be delivered as its key message.
    e.key.windowID = SDL_GetWindowID(win32_sdl_window(window));
    e.key.keysym.sym = SDLK_RETURN;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    MSG msg;
    // The filter admits only WM_CLOSE, so the key message made from the event stays queued. The
    // live state already shows the key, while the snapshot waits for next_frame.
    ASSERT_FALSE(PeekMessageA(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));  // pumps SDL only
    EXPECT_EQ(key_down_async(VK_RETURN), 1);
    EXPECT_EQ(key_held_enter(), 0);
    next_frame();
    EXPECT_EQ(key_held_enter(), 1);
    e.type = SDL_KEYUP;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    next_frame();
    EXPECT_EQ(key_down_async(VK_RETURN), 0);
}

TEST_F(Input, MovesGiveLatestAndPreviousPosition) {
    post(WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    next_frame();
    int32_t x, y;
    mouse_previous_position(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Fifty moves, x from 101 to 150, fall into one frame. The previous position is that of the
    // message before the last, 149, not the 10 of the frame before.
    for (int i = 1; i <= 50; ++i) post(WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(100 + i), 0xFFFF));
    next_frame();
    mouse_position(&x, &y);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 65535);  // the words are unsigned
    mouse_previous_position(&x, &y);
    EXPECT_EQ(x, 149);
}

TEST_F(Input, OneWheelDeltaPerFrame) {
    post(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA));
    post(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA));
    next_frame();
    EXPECT_EQ(mouse_wheel_delta(), WHEEL_DELTA);  // the latest message, not the sum
    next_frame();
    EXPECT_EQ(mouse_wheel_delta(), 0);
    // The delta travels in an unsigned high word: -120 is stored as 65416 and has to be read back
    // as signed.
    post(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)));
    next_frame();
    EXPECT_EQ(mouse_wheel_delta(), -WHEEL_DELTA);
}

TEST_F(Input, CursorHidesAfterIdleFramesAndMovingRestoresIt) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    next_frame();  // idle from the start: hidden until the mouse first moves
    EXPECT_EQ(mouse_cursor_hidden(), 1);
    EXPECT_EQ(win32_test_cursor(), nullptr);
    post(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    next_frame();
    EXPECT_EQ(win32_test_cursor(), arrow);  // restored by default cursor processing
    EXPECT_EQ(mouse_cursor_hidden(), 0);
    // Runs one frame less than the limit, 149 of 150, so the cursor must still be visible.
    for (int i = 1; i < CURSOR_IDLE_FRAMES; ++i) next_frame();
    EXPECT_EQ(mouse_cursor_hidden(), 0);
    EXPECT_EQ(win32_test_cursor(), arrow);
    next_frame();  // the 150th idle frame
    EXPECT_EQ(mouse_cursor_hidden(), 1);
    EXPECT_EQ(win32_test_cursor(), nullptr);
    EXPECT_EQ(input_state().mouse.idle_frames, static_cast<uint32_t>(CURSOR_IDLE_FRAMES));
    post(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA));  // a wheel message counts as activity
    next_frame();
    EXPECT_EQ(mouse_cursor_hidden(), 0);
    EXPECT_EQ(input_state().mouse.idle_frames, 0u);
}

TEST_F(Input, FixedCursorModesOnlyDecideTheReport) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // Puts a known cursor in place, so that the check after the frame can show that hidden mode
    // leaves it alone.
    SetCursor(arrow);
    mouse_set_cursor_mode(CURSOR_HIDDEN);
    next_frame();
    EXPECT_EQ(mouse_cursor_hidden(), 1);
    EXPECT_EQ(win32_test_cursor(), arrow);  // no call hides it
    mouse_set_cursor_mode(CURSOR_SHOWN);
    next_frame();
    EXPECT_EQ(mouse_cursor_hidden(), 0);
    mouse_set_cursor_mode(7);  // unknown mode: the report keeps its value
    next_frame();
    EXPECT_EQ(mouse_cursor_hidden(), 0);
}

}  // namespace
