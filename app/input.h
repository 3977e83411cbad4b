// Polled input: keyboard snapshots taken once per frame (current and previous), and the
// mouse values recorded by the window procedure and turned into per-frame values, with
// the cursor hidden after 150 idle frames. The frame takes its snapshots before the scene's
// update, so a scene asks what is held now and what went down in this frame; a key pressed
// and let go between two frames is seen by neither. Keys are virtual-key codes 0 to 255
// (VK_* of platform/win32/win32.h, 'A' to 'Z' and '0' to '9' for letters and digits),
// unchecked; every query answers 1 or 0.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

#define CURSOR_AUTO 0
#define CURSOR_SHOWN 1
#define CURSOR_HIDDEN 2
#define CURSOR_IDLE_FRAMES 150

struct KeyboardState {
    BYTE current[256];
    BYTE previous[256];
};

struct MouseState {
    int16_t wheel_value;
    int16_t wheel_delta;
    uint16_t wheel_pending;
    int32_t x;
    int32_t y;
    int32_t previous_x;
    int32_t previous_y;
    uint8_t cursor_shown;
    int32_t cursor_mode;
    uint32_t idle_frames;
    uint8_t moved;
};

struct InputState {
    KeyboardState keyboard;
    MouseState mouse;
};

// Both snapshots and the mouse record.
InputState& input_state();

// Start-up takes the first snapshot, so a key held since before it is not newly pressed in
// the first frame; the update (each frame, before the scene) moves it to previous and takes
// the next; the end releases nothing.
void keyboard_init();
void keyboard_update();
void keyboard_end();
// Marks the key down in this frame's snapshot, as if it were held (the automation's key
// presses); the next keyboard_update reads the real state again.
void keyboard_press(int code);
// Down in this frame's snapshot.
int key_held(int code);
// Down in this frame's snapshot and up in the previous one: 1 in exactly one frame a press.
int key_triggered(int code);
// Down at the moment of the call, whatever the snapshots say.
int key_down_async(int code);
// key_triggered and key_held of the arrows, Enter, Escape and Space.
int key_trig_down();
int key_trig_up();
int key_trig_left();
int key_trig_right();
int key_trig_enter();
int key_trig_escape();
int key_trig_space();
int key_held_left();
int key_held_right();
int key_held_down();
int key_held_up();
int key_held_enter();
int key_held_space();

// Start-up, with the cursor counted idle (hidden until the mouse first moves); the end
// releases nothing.
void mouse_init();
// The window procedure's part of WM_MOUSEMOVE and WM_MOUSEWHEEL; of several wheel messages
// between two frames only the latest counts.
void mouse_on_move(LPARAM lparam);
void mouse_on_wheel(WPARAM wparam, LPARAM lparam);
// Each frame, after keyboard_update: this frame's wheel delta and the idle count; in
// CURSOR_AUTO the cursor is hidden while the mouse has been idle for CURSOR_IDLE_FRAMES.
void mouse_update();
void mouse_end();
// The latest position in client pixels, and the one before the latest move.
void mouse_position(int32_t* x, int32_t* y);
void mouse_previous_position(int32_t* x, int32_t* y);
// This frame's wheel rotation: 120 a notch, negative towards the user; 0 when none.
int16_t mouse_wheel_delta();
// 1 when the cursor counts as hidden.
int mouse_cursor_hidden();
// CURSOR_AUTO (hides when idle), CURSOR_SHOWN or CURSOR_HIDDEN; the last two only decide
// what mouse_cursor_hidden answers.
void mouse_set_cursor_mode(int32_t mode);
