// The framework's entry and spine: a program's WinMain hands its description
// (app/program.h) to app_run, which takes the framework's options, starts everything in
// the fixed order, runs the main loop and shuts down. The single-instance guard is a
// named mutex of the program's guard name.
#pragma once

#include "app/options.h"
#include "app/program.h"
#include "platform/win32/win32.h"

struct AppState {
    HINSTANCE instance;  // as given to the entry
    MSG message;         // the loop's message record
    HANDLE guard;        // the single-instance mutex while held; none otherwise
};

// The running program's record.
AppState& app_state();
// 1 when no other copy of the running program holds its guard (now held), or when the
// program has no guard name; else 0.
int single_instance_acquire(AppState& state);
// Releases the guard at shutdown.
void single_instance_release(AppState& state);

// The whole run of a program, as its WinMain calls it with its own arguments: the
// framework's options are taken (app/options.h), the rest handed to program.args, then
// start-up, the main loop until WM_QUIT, and shutdown. Returns the process exit code: 0
// (also for --help, and when another copy holds the guard), 2 after a message on
// standard error for a bad argument, 3 when a shot the automation asked for was lost.
int app_run(HINSTANCE instance, const char* command_line, const ProgramDesc& program);

// The spine in its three stages, as app_run runs them. Start-up makes the description
// the running program's and then runs in its fixed order; it reports 0 when another copy
// holds the guard (nothing else has started then). After reading KESTOR.TXT from the
// start-up folder it makes the executable's folder current, so that relative paths (the
// data folder) are read beside the executable wherever the program is started from. A
// loop turn dispatches one message, or runs one frame when the queue was empty, and
// reports 0 once WM_QUIT has been taken; shutdown runs the end operations in order.
int app_startup(HINSTANCE instance, const ProgramDesc& program, const AppOptions& options);
int app_loop_turn();
void app_shutdown();
