// A real file drop on an X window: this process plays the drag source of the XDND
// protocol (enter, position, status, drop, the selection of a text/uri-list, finished)
// on a connection of its own. idle runs while it waits for the target, for a target that
// lives in the same thread.
#pragma once

#include <functional>
#include <string>

// Empty when the file was dropped, else what went wrong.
std::string xdnd_drop_file(const std::string& display, unsigned long target, const std::string& path,
                           const std::function<void()>& idle);
