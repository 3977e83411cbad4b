// SIGTERM, SIGINT and SIGHUP end the program as a session end does: the handler only sets
// a flag, and the message queue posts WM_ENDSESSION when it is next polled. A program held
// in a blocking call polls no more, and the call is restarted after the handler: so the
// first signal also sets an alarm, and unless the queue takes the signal within
// SIGNAL_GRACE_SECONDS the alarm ends the process at once with exit code 0, removing first
// the file being written under a temporary name, if any. That needs the call to be
// interruptible: one the kernel cannot interrupt (a stuck network or FUSE file system)
// holds back every signal, SIGKILL too, until it returns. SIGXFSZ is ignored, so a write
// beyond the file-size limit fails as a full disk does instead of killing the process.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/win32/win32_internal.h"

#define SIGNAL_GRACE_SECONDS 3
#define PENDING_PATH_SIZE 4096

static volatile sig_atomic_t signal_received;
// The alarm may be taken on any thread, so the path is published by the flag.
static char pending_path[PENDING_PATH_SIZE];
static std::atomic<int> pending_set;

static void on_signal(int) {
    if (signal_received == 0) alarm(SIGNAL_GRACE_SECONDS);
    signal_received = 1;
}

static void on_alarm(int) {
    if (pending_set.load() != 0) unlink(pending_path);
    _exit(0);
}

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
    action.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &action, nullptr);
}

bool win32_signal_take() {
    if (signal_received == 0) return false;
    alarm(0);
    signal_received = 0;
    return true;
}

void crt::remove_at_forced_exit(const char* path) {
    pending_set.store(0);
    if (path == nullptr) return;
    const std::string unix_path = win32_unix_path(path);
    if (unix_path.size() >= sizeof pending_path) return;
    std::memcpy(pending_path, unix_path.c_str(), unix_path.size() + 1);
    pending_set.store(1);
}
