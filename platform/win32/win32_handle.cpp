// The handle table of the kernel objects, the life of named objects across processes,
// CloseHandle for every kind, and the thread's last error.
//
// Handles are small multiples of 4 (never none, never INVALID_HANDLE_VALUE), indexing a
// fixed table of KERNEL_HANDLE_MAX slots. Named objects live in the user's private folder
// (win32_runtime.cpp): their lock files are created 0600, opened without following links
// and refused when another user owns them. The last process out removes the lock file,
// and the object's shared memory with it; a creator that finds no holder starts afresh, so
// a crashed process leaves nothing that a later one would trust.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <mutex>

#include "platform/win32/win32_kernel.h"

static constexpr int KERNEL_HANDLE_MAX = 4096;
static constexpr size_t KERNEL_ENCODED_NAME_MAX = 200;

static std::mutex g_kernel_mutex;
static KernelObject* g_handles[KERNEL_HANDLE_MAX];
static KernelObject* g_objects;  // live objects of the process, newest first
static thread_local DWORD t_last_error;

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD error) { t_last_error = error; }

void kernel_lock() { g_kernel_mutex.lock(); }
void kernel_unlock() { g_kernel_mutex.unlock(); }

static const char* kind_tag(KernelKind kind) {
    switch (kind) {
    case KernelKind::mutex: return "mutex";
    case KernelKind::event: return "event";
    case KernelKind::mapping: return "mapping";
    case KernelKind::process: return "process";
    }
    return "object";
}

bool kernel_encode_name(const char* name, std::string* encoded) {
    static const char hex[] = "0123456789ABCDEF";
    encoded->clear();
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        unsigned char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '_' || c == '-' || c == '.';
        if (plain) {
            encoded->push_back(static_cast<char>(c));
        } else {
            encoded->push_back('%');
            encoded->push_back(hex[c >> 4]);
            encoded->push_back(hex[c & 15]);
        }
        if (encoded->size() > KERNEL_ENCODED_NAME_MAX) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
    }
    return true;
}

bool kernel_byte_lock(int fd, int byte, int type, bool wait) {
    struct flock fl = {};
    fl.l_type = static_cast<short>(type);
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// True when some other open file description holds a lock on the byte.
static bool byte_held_elsewhere(int fd, int byte) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // unknown: do not claim the object
    return fl.l_type != F_UNLCK;
}

enum { BYTE_EXISTS = 0, BYTE_GUARD = 1 };

// Opens the lock file of a name and takes its guard; the file is the one the path names
// now (a last-one-out may have removed the file this process opened). -1 on failure.
static int open_guarded(const std::string& path, bool create) {
    for (;;) {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd < 0) {
            SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
            return -1;
        }
        struct stat own;
        if (fstat(fd, &own) != 0 || !S_ISREG(own.st_mode) || own.st_uid != geteuid()) {
            close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return -1;
        }
        if (!kernel_byte_lock(fd, BYTE_GUARD, F_WRLCK, true)) {
            close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return -1;
        }
        struct stat now;
        if (lstat(path.c_str(), &now) == 0 && now.st_ino == own.st_ino && now.st_dev == own.st_dev) {
            return fd;
        }
        close(fd);
    }
}

static void object_link(KernelObject* object) {
    object->next = g_objects;
    g_objects = object;
}

static void object_unlink(KernelObject* object) {
    for (KernelObject** p = &g_objects; *p; p = &(*p)->next) {
        if (*p == object) {
            *p = object->next;
            return;
        }
    }
}

static std::string lock_path(const std::string& folder, KernelKind kind, const std::string& encoded) {
    return folder + "/pakro-" + kind_tag(kind) + "-" + encoded + ".lock";
}

// Gives up a named object's hold on its name; the last holder removes the lock file and
// the shared memory.
static void named_close(KernelObject* object) {
    const std::string& path = object->lock_path;
    int fd = object->lock_fd;
    kernel_byte_lock(fd, BYTE_GUARD, F_WRLCK, true);
    kernel_byte_lock(fd, BYTE_EXISTS, F_UNLCK, false);
    if (!byte_held_elsewhere(fd, BYTE_EXISTS)) {
        struct stat own;
        struct stat now;
        if (fstat(fd, &own) == 0 && lstat(path.c_str(), &now) == 0 && now.st_ino == own.st_ino &&
            now.st_dev == own.st_dev) {
            unlink(path.c_str());
        }
    }
    close(fd);  // drops the guard and any ownership with it
    object->lock_fd = -1;
}

static void object_free(KernelObject* object) {
    object_unlink(object);
    if (object->lock_fd >= 0) named_close(object);
    if (object->kind == KernelKind::event || object->kind == KernelKind::mapping) kernel_memory_close(object);
    if (object->process_fd >= 0) close(object->process_fd);
    delete object;
}

// At a normal exit of the process that made them, names are given up as closing the
// handles would; memory stays mapped, as other threads may still run.
static pid_t g_owner_pid;

static void release_names_at_exit() {
    if (getpid() != g_owner_pid) return;
    std::lock_guard<std::mutex> hold(g_kernel_mutex);
    for (KernelObject* o = g_objects; o; o = o->next) {
        if (o->lock_fd >= 0) named_close(o);
    }
}

void kernel_object_unref(KernelObject* object, bool locked) {
    if (!locked) kernel_lock();
    if (--object->refs == 0) object_free(object);
    if (!locked) kernel_unlock();
}

HANDLE kernel_handle_add(KernelObject* object) {
    if (g_owner_pid == 0) {
        g_owner_pid = getpid();
        std::atexit(release_names_at_exit);
    }
    for (int i = 0; i < KERNEL_HANDLE_MAX; ++i) {
        if (g_handles[i] == nullptr) {
            g_handles[i] = object;
            if (object->refs++ == 0) object_link(object);
            return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(i + 1) * 4);
        }
    }
    if (object->refs == 0) object_free(object);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

static int handle_index(HANDLE handle) {
    uintptr_t v = reinterpret_cast<uintptr_t>(handle);
    if (v == 0 || v % 4 != 0 || v / 4 > KERNEL_HANDLE_MAX) return -1;
    int i = static_cast<int>(v / 4) - 1;
    return g_handles[i] != nullptr ? i : -1;
}

static KernelObject* handle_ref(HANDLE handle, const KernelKind* kind) {
    std::lock_guard<std::mutex> hold(g_kernel_mutex);
    int i = handle_index(handle);
    if (i < 0 || (kind != nullptr && g_handles[i]->kind != *kind)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++g_handles[i]->refs;
    return g_handles[i];
}

KernelObject* kernel_handle_ref(HANDLE handle, KernelKind kind) { return handle_ref(handle, &kind); }
KernelObject* kernel_handle_ref_any(HANDLE handle) { return handle_ref(handle, nullptr); }

int64_t kernel_now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

HANDLE kernel_named_open(KernelKind kind, const std::string& encoded, bool create,
                         KernelSetup setup, const void* params, bool* existed) {
    for (KernelObject* o = g_objects; o; o = o->next) {
        if (o->kind == kind && o->lock_fd >= 0 && o->name == encoded) {
            *existed = true;
            HANDLE h = kernel_handle_add(o);
            if (h != nullptr) SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
            return h;
        }
    }
    std::string folder = kernel_objects_folder();
    if (folder.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::string path = lock_path(folder, kind, encoded);
    int fd = open_guarded(path, create);
    if (fd < 0) return nullptr;
    *existed = byte_held_elsewhere(fd, BYTE_EXISTS);
    if (!*existed && !create) {
        close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!kernel_byte_lock(fd, BYTE_EXISTS, F_RDLCK, false)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto* object = new KernelObject;
    object->kind = kind;
    object->name = encoded;
    object->lock_path = path;
    object->lock_fd = fd;
    if (!setup(object, !*existed, params)) {
        DWORD error = GetLastError();
        object_free(object);
        SetLastError(error);
        return nullptr;
    }
    kernel_byte_lock(fd, BYTE_GUARD, F_UNLCK, false);
    HANDLE h = kernel_handle_add(object);
    if (h != nullptr) SetLastError(*existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    KernelObject* o = kernel_handle_ref_any(object);
    if (o == nullptr) return WAIT_FAILED;
    DWORD result = WAIT_FAILED;
    switch (o->kind) {
    case KernelKind::mutex: result = kernel_mutex_wait(o, milliseconds); break;
    case KernelKind::event: result = kernel_event_wait(o, milliseconds); break;
    case KernelKind::process: result = kernel_process_wait(o, milliseconds); break;
    case KernelKind::mapping: SetLastError(ERROR_INVALID_HANDLE); break;
    }
    kernel_object_unref(o, false);
    return result;
}

BOOL CloseHandle(HANDLE object) {
    std::lock_guard<std::mutex> hold(g_kernel_mutex);
    int i = handle_index(object);
    if (i < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    KernelObject* o = g_handles[i];
    g_handles[i] = nullptr;
    kernel_object_unref(o, true);
    return TRUE;
}
