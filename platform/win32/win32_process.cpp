// Process handles: a pidfd of the process, so that the handle keeps naming the process it
// was opened on even after its id is given to another; waiting on it polls the pidfd,
// which becomes readable once the process has ended. Access masks are not enforced.
// The process's own id is kept where GetCurrentProcessId reads it, as on Windows: getpid is
// a system call, and the semaphore's lock takes the id on every lock. A child made by fork
// renews it before fork returns there.
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/win32/win32_kernel.h"

static std::atomic<DWORD> g_process_id{0};  // 0 until first asked for

static void process_id_renew() { g_process_id.store(static_cast<DWORD>(getpid()), std::memory_order_relaxed); }

DWORD GetCurrentProcessId() {
    const DWORD id = g_process_id.load(std::memory_order_relaxed);
    if (id != 0) return id;
    // Registered before the id is first kept, so a process that forks after keeping it
    // always has the renewal in place.
    static const int renewed_in_children = pthread_atfork(nullptr, nullptr, process_id_renew);
    (void)renewed_in_children;
    process_id_renew();
    return g_process_id.load(std::memory_order_relaxed);
}

HANDLE OpenProcess(DWORD, BOOL, DWORD process_id) {
    const auto pid = static_cast<pid_t>(process_id);
    int fd = pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (fd < 0) {
        SetLastError(pid <= 0 || errno == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    kernel_lock();
    auto* process = new KernelObject;
    process->kind = KernelKind::process;
    process->process_fd = fd;
    HANDLE handle = kernel_handle_add(process);
    kernel_unlock();
    if (handle != nullptr) SetLastError(ERROR_SUCCESS);
    return handle;
}

DWORD kernel_process_wait(KernelObject* process, DWORD milliseconds) {
    const int64_t start = kernel_now_ns();
    for (;;) {
        int64_t left_ms = -1;
        if (milliseconds != INFINITE) {
            left_ms = std::max<int64_t>(0, milliseconds - (kernel_now_ns() - start) / 1000000);
        }
        pollfd ended = {process->process_fd, POLLIN, 0};
        int n = poll(&ended, 1, static_cast<int>(left_ms));
        if (n > 0) return WAIT_OBJECT_0;
        if (n == 0) return WAIT_TIMEOUT;
        if (errno != EINTR) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
}
