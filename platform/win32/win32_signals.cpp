// SIGTERM, SIGINT and SIGHUP end the program as a session end does: the handler only sets
// a flag, and the message queue posts WM_ENDSESSION when it is next polled.
#include <signal.h>

#include "platform/win32/win32_internal.h"

static volatile sig_atomic_t signal_received;

static void on_signal(int) { signal_received = 1; }

void win32_signals_install() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool win32_signal_take() {
    if (signal_received == 0) return false;
    signal_received = 0;
    return true;
}
