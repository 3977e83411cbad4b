// The calls the entry point made to the other modules, in order, recorded by linker
// wrappers around the real functions (see link.cmake). A test may hook each call to
// look at the state at that moment or to act (post a message, push an SDL event).
#pragma once

#include <functional>
#include <string>
#include <vector>

std::vector<std::string>& recorded_calls();
// Called with the function's name just before the real function runs.
extern std::function<void(const std::string&)> call_hook;
