// Polled input. The keyboard is two snapshots of GetKeyboardState, this frame's and the
// previous frame's; a key is held when bit 7 of this frame's byte is set and triggered
// when it was clear in the previous frame. The mouse part keeps what the window procedure
// recorded since the last frame (latest position, latest wheel message) and turns it into
// per-frame values; in automatic mode the cursor is hidden after 150 idle frames.
#include "app/input.h"

#include <cstring>

#include "platform/win32/win32.h"

static InputState input;

InputState& input_state() { return input; }

void keyboard_init() {
    std::memset(&input.keyboard, 0, sizeof input.keyboard);
    GetKeyboardState(input.keyboard.current);
}

void keyboard_update() {
    std::memcpy(input.keyboard.previous, input.keyboard.current, sizeof input.keyboard.current);
    GetKeyboardState(input.keyboard.current);
}

void keyboard_end() {}

void keyboard_press(int code) { input.keyboard.current[code & 0xFF] |= 0x80; }

int key_held(int code) { return (input.keyboard.current[code] & 0x80) != 0 ? 1 : 0; }

int key_triggered(int code) {
    return (input.keyboard.current[code] & 0x80) != 0 && (input.keyboard.previous[code] & 0x80) == 0 ? 1 : 0;
}

int key_down_async(int code) { return (GetAsyncKeyState(code) & 0x8000) != 0 ? 1 : 0; }

int key_trig_down() { return key_triggered(VK_DOWN); }
int key_trig_up() { return key_triggered(VK_UP); }
int key_trig_left() { return key_triggered(VK_LEFT); }
int key_trig_right() { return key_triggered(VK_RIGHT); }
int key_trig_enter() { return key_triggered(VK_RETURN); }
int key_trig_escape() { return key_triggered(VK_ESCAPE); }
int key_trig_space() { return key_triggered(VK_SPACE); }
int key_held_left() { return key_held(VK_LEFT); }
int key_held_right() { return key_held(VK_RIGHT); }
int key_held_down() { return key_held(VK_DOWN); }
int key_held_up() { return key_held(VK_UP); }
int key_held_enter() { return key_held(VK_RETURN); }
int key_held_space() { return key_held(VK_SPACE); }

void mouse_init() {
    std::memset(&input.mouse, 0, sizeof input.mouse);
    input.mouse.idle_frames = CURSOR_IDLE_FRAMES;
}

void mouse_on_move(LPARAM lparam) {
    MouseState& m = input.mouse;
    m.previous_x = m.x;
    m.previous_y = m.y;
    m.x = LOWORD(static_cast<uintptr_t>(lparam));
    m.y = HIWORD(static_cast<uintptr_t>(lparam));
    m.moved = 1;
}

// Only the latest wheel message of a frame counts; values are not added up.
void mouse_on_wheel(WPARAM wparam, LPARAM) {
    MouseState& m = input.mouse;
    m.wheel_pending = 1;
    m.wheel_value = static_cast<int16_t>(HIWORD(wparam));
    m.moved = 1;
}

void mouse_update() {
    MouseState& m = input.mouse;
    m.wheel_delta = m.wheel_pending ? m.wheel_value : 0;
    m.wheel_pending = 0;
    switch (m.cursor_mode) {
    case CURSOR_AUTO:
        if (m.moved) {
            m.idle_frames = 0;
        } else if (m.idle_frames < CURSOR_IDLE_FRAMES) {
            ++m.idle_frames;
        }
        m.cursor_shown = m.idle_frames < CURSOR_IDLE_FRAMES ? 1 : 0;
        if (!m.cursor_shown) SetCursor(nullptr);
        break;
    case CURSOR_SHOWN:
        m.cursor_shown = 1;
        break;
    case CURSOR_HIDDEN:
        m.cursor_shown = 0;
        break;
    default:
        break;
    }
    m.moved = 0;
}

void mouse_end() {}

void mouse_position(int32_t* x, int32_t* y) {
    *x = input.mouse.x;
    *y = input.mouse.y;
}

void mouse_previous_position(int32_t* x, int32_t* y) {
    *x = input.mouse.previous_x;
    *y = input.mouse.previous_y;
}

int16_t mouse_wheel_delta() { return input.mouse.wheel_delta; }
int mouse_cursor_hidden() { return input.mouse.cursor_shown == 0 ? 1 : 0; }
void mouse_set_cursor_mode(int32_t mode) { input.mouse.cursor_mode = mode; }
