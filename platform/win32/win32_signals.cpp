// SIGTERM, SIGINT and SIGHUP end the program as a session end does: the handler only sets
// a flag, and the message queue posts WM_ENDSESSION when it is next polled. A program held
// in a blocking call polls no more, and the call is restarted after the handler: so the
// first signal also sets an alarm, and unless the queue takes the signal within
// SIGNAL_GRACE_SECONDS the alarm ends the process at once with exit code 0.
#include <signal.h>
#include <unistd.h>

#include "platform/win32/win32_internal.h"

#define SIGNAL_GRACE_SECONDS 3

static volatile sig_atomic_t signal_received;

static void on_signal(int) {
    if (signal_received == 0) alarm(SIGNAL_GRACE_SECONDS);
    signal_received = 1;
}

static void on_alarm(int) { _exit(0); }

void win32_signals_install() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    action.sa_handler = on_alarm;
    sigaction(SIGALRM, &action, nullptr);
}

bool win32_signal_take() {
    if (signal_received == 0) return false;
    alarm(0);
    signal_received = 0;
    return true;
}
