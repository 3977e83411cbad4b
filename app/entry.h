// Process entry and spine: start-up order, the main loop, shutdown order and the
// single-instance guard on the mutex "TinselOrbitEval".
#pragma once

#include "platform/win32/win32.h"

struct AppState {
    HINSTANCE instance;
    MSG message;
    HANDLE guard;
};

AppState& app_state();
int single_instance_acquire(AppState& state);
void single_instance_release(AppState& state);
