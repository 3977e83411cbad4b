// Mutexes. Ownership belongs to a thread and is recursive. A named mutex is shared
// between processes through its lock file: byte 2 of it is held while a thread of this
// process owns the mutex, so the lock file alone decides both existence and ownership.
// A waiter polls every millisecond. A mutex whose owner died is simply free again: the
// next wait reports WAIT_OBJECT_0, never WAIT_ABANDONED.
//
// Test hook: with PAKRO_TEST_MISSED_OPEN_BARRIER=<n>:<file>, an OpenMutexA that finds no
// mutex adds a byte to the file and waits (at most 10 s) until it holds n bytes, so that n
// copies started together all miss their open before any of them goes on to create.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "platform/win32/win32_kernel.h"

enum { BYTE_OWNER = 2 };

static unsigned long self_id() { return static_cast<unsigned long>(pthread_self()); }

// Takes ownership for the calling thread when it can be had now; kernel lock held.
static bool try_own(KernelObject* mutex) {
    if (mutex->recursion > 0) {
        if (mutex->owner != self_id()) return false;
        ++mutex->recursion;
        return true;
    }
    if (mutex->lock_fd >= 0 && !kernel_byte_lock(mutex->lock_fd, BYTE_OWNER, F_WRLCK, false)) {
        return false;
    }
    mutex->owner = self_id();
    mutex->recursion = 1;
    return true;
}

// A new named mutex takes its initial owner; a joined one ignores the wish.
static bool setup_mutex(KernelObject* mutex, bool created, const void* params) {
    if (created && *static_cast<const BOOL*>(params)) try_own(mutex);
    return true;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR name) {
    kernel_lock();
    HANDLE handle = nullptr;
    if (name == nullptr || name[0] == '\0') {
        auto* mutex = new KernelObject;
        mutex->kind = KernelKind::mutex;
        if (initial_owner) try_own(mutex);
        handle = kernel_handle_add(mutex);
        if (handle != nullptr) SetLastError(ERROR_SUCCESS);
    } else {
        std::string encoded;
        bool existed = false;
        if (kernel_encode_name(name, &encoded)) {
            handle = kernel_named_open(KernelKind::mutex, encoded, true, setup_mutex, &initial_owner,
                                       &existed);
        }
    }
    kernel_unlock();
    return handle;
}

static void missed_open_barrier() {
    const char* hook = std::getenv("PAKRO_TEST_MISSED_OPEN_BARRIER");
    if (hook == nullptr) return;
    char* file = nullptr;
    const long count = std::strtol(hook, &file, 10);
    if (*file != ':') return;
    int fd = open(file + 1, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, "x", 1) != 1) {
        if (fd >= 0) close(fd);
        return;
    }
    const int64_t deadline = kernel_now_ns() + 10000000000;
    struct stat st;
    while (fstat(fd, &st) == 0 && st.st_size < count && kernel_now_ns() < deadline) {
        timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    close(fd);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
    if (name == nullptr || name[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string encoded;
    if (!kernel_encode_name(name, &encoded)) return nullptr;
    kernel_lock();
    bool existed = false;
    HANDLE handle = kernel_named_open(KernelKind::mutex, encoded, false, setup_mutex, nullptr, &existed);
    kernel_unlock();
    if (handle == nullptr && GetLastError() == ERROR_FILE_NOT_FOUND) {
        missed_open_barrier();
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    return handle;
}

BOOL ReleaseMutex(HANDLE handle) {
    KernelObject* mutex = kernel_handle_ref(handle, KernelKind::mutex);
    if (mutex == nullptr) return FALSE;
    kernel_lock();
    BOOL ok = mutex->recursion > 0 && mutex->owner == self_id();
    if (!ok) {
        SetLastError(ERROR_NOT_OWNER);
    } else if (--mutex->recursion == 0) {
        mutex->owner = 0;
        if (mutex->lock_fd >= 0) kernel_byte_lock(mutex->lock_fd, BYTE_OWNER, F_UNLCK, false);
    }
    kernel_object_unref(mutex, true);
    kernel_unlock();
    return ok;
}

DWORD kernel_mutex_wait(KernelObject* mutex, DWORD milliseconds) {
    const int64_t start = kernel_now_ns();
    for (;;) {
        kernel_lock();
        bool owned = try_own(mutex);
        kernel_unlock();
        if (owned) return WAIT_OBJECT_0;
        int64_t left = milliseconds == INFINITE
                           ? 1000000
                           : static_cast<int64_t>(milliseconds) * 1000000 - (kernel_now_ns() - start);
        if (left <= 0) return WAIT_TIMEOUT;
        timespec pause = {0, static_cast<long>(std::min<int64_t>(left, 1000000))};
        nanosleep(&pause, nullptr);
    }
}
