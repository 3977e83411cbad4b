// Polled input: keyboard snapshots taken once per frame (current and previous), and the
// mouse values recorded by the window procedure and turned into per-frame values, with
// the cursor hidden after 150 idle frames.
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

InputState& input_state();

void keyboard_init();
void keyboard_update();
void keyboard_end();
int key_held(int code);
int key_triggered(int code);
int key_down_async(int code);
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

void mouse_init();
void mouse_on_move(LPARAM lparam);
void mouse_on_wheel(WPARAM wparam, LPARAM lparam);
void mouse_update();
void mouse_end();
void mouse_position(int32_t* x, int32_t* y);
void mouse_previous_position(int32_t* x, int32_t* y);
int16_t mouse_wheel_delta();
int mouse_cursor_hidden();
void mouse_set_cursor_mode(int32_t mode);
