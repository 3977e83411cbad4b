// Process entry and spine: start-up order, the main loop, shutdown order and the
// single-instance guard on the mutex "TinselOrbitEval".
#pragma once

#include "app/options.h"
#include "platform/win32/win32.h"

struct AppState {
    HINSTANCE instance;
    MSG message;
    HANDLE guard;
};

AppState& app_state();
int single_instance_acquire(AppState& state);
void single_instance_release(AppState& state);

// The spine in its three stages, as WinMain runs them. Start-up in its fixed order
// reports 0 when another instance holds the guard (nothing else has started then); a
// loop turn dispatches one message, or runs one frame when the queue was empty, and
// reports 0 once WM_QUIT has been taken; shutdown runs the end operations in order.
int app_startup(HINSTANCE instance, const AppOptions& options);
int app_loop_turn();
void app_shutdown();
