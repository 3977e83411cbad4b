#include "app/input.h"

InputState& input_state() { static InputState instance{}; return instance; }
void keyboard_init() {}
void keyboard_update() {}
void keyboard_end() {}
int key_held(int) { return 0; }
int key_triggered(int) { return 0; }
int key_down_async(int) { return 0; }
int key_trig_down() { return 0; }
int key_trig_up() { return 0; }
int key_trig_left() { return 0; }
int key_trig_right() { return 0; }
int key_trig_enter() { return 0; }
int key_trig_escape() { return 0; }
int key_trig_space() { return 0; }
int key_held_left() { return 0; }
int key_held_right() { return 0; }
int key_held_down() { return 0; }
int key_held_up() { return 0; }
int key_held_enter() { return 0; }
int key_held_space() { return 0; }
void mouse_init() {}
void mouse_on_move(LPARAM) {}
void mouse_on_wheel(WPARAM, LPARAM) {}
void mouse_update() {}
void mouse_end() {}
void mouse_position(int32_t*, int32_t*) {}
void mouse_previous_position(int32_t*, int32_t*) {}
int16_t mouse_wheel_delta() { return 0; }
int mouse_cursor_hidden() { return 0; }
void mouse_set_cursor_mode(int32_t) {}
