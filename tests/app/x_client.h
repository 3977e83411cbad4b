// What the tests do on the X server as a client of their own. A real file drop on a
// window: this process plays the drag source of the XDND protocol (enter, position,
// status, drop, the selection of a text/uri-list, finished); idle runs while it waits for
// the target, for a target that lives in the same thread. The keyboard focus taken from
// every window, and a key's state in the server's keymap.
#pragma once

#include <functional>
#include <string>

// Empty when the file was dropped, else what went wrong.
std::string xdnd_drop_file(const std::string& display, unsigned long target, const std::string& path,
                           const std::function<void()>& idle);

// No window has the keyboard focus afterwards: key presses reach no client.
bool x_focus_nothing(const std::string& display);
// Waits (up to two seconds) until the key of that keysym name is down or up in the
// server's keymap; false when it did not get there.
bool x_wait_for_key(const std::string& display, const char* keysym, bool down);
