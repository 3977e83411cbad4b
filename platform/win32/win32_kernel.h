// What the kernel-object files of the platform share: the handle table, the object record,
// and the per-user names that give named objects one life across processes.
//
// A named object is backed by a lock file in the user's private folder of named objects
// (win32_runtime.cpp); an event's or a mapping's shared memory lies in the same file, from
// KERNEL_MEMORY_BASE on, so it lives and dies with the name. Every process that
// holds a handle to it keeps a shared open-file-description lock on byte 0 of that file, so
// the object "exists" exactly while some live process holds it; a crashed process drops its
// locks with its files. Byte 1 is a short guard taken while a process decides whether it
// creates, joins or is the last one out; byte 2 is held while a thread of the process owns
// a mutex. Within one process all handles to one name share one object record.
// Handles belong to the process that made them: a forked child must exec before it uses
// these calls. At a normal exit the process gives up its names as closing every handle
// would, leaving no files behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/win32/win32.h"

enum class KernelKind { mutex, event, mapping, process };

struct KernelObject {
    KernelKind kind = KernelKind::mutex;
    int refs = 0;            // handles, views and waits in progress
    std::string name;        // the encoded name; empty for an unnamed object
    std::string lock_path;   // the name's lock file, empty when unnamed
    int lock_fd = -1;        // the name's lock file, -1 when unnamed
    KernelObject* next = nullptr;  // the process's list of live objects

    // Mutex: the owning thread and its recursion count.
    unsigned long owner = 0;
    unsigned recursion = 0;

    // Event and mapping: shared memory (an event's state words, a mapping's contents).
    int memory_fd = -1;
    uint64_t memory_base = 0;  // where the memory starts in memory_fd
    uint64_t size = 0;
    std::atomic<uint32_t>* event_words = nullptr;  // [0] signalled, [1] manual reset

    // Process: a pidfd, readable once the process has ended.
    int process_fd = -1;
};

// Named objects' memory starts here in their lock file (a multiple of any page size).
constexpr uint64_t KERNEL_MEMORY_BASE = 65536;

// The folder of this user's named objects, or empty (said once on standard error) when no
// folder that only this user can change can be had.
std::string kernel_objects_folder();

// Guards the handle table, the object list and every object's fields.
void kernel_lock();
void kernel_unlock();

// Encodes a caller's object name into a file-name-safe form (no '/', no "..", no NUL);
// false (with the last error set) when the name is too long for the file system.
bool kernel_encode_name(const char* name, std::string* encoded);

// Called for a named object under its guard: `created` says whether this process brings
// it into existence (no other holder), so it may (re)initialise what lives behind it.
using KernelSetup = bool (*)(KernelObject* object, bool created, const void* params);

// Finds the named object of this kind in the process or in the system, or makes it when
// `create` allows; gives a new handle, sets *existed, and the last error to ERROR_SUCCESS,
// ERROR_ALREADY_EXISTS or the failure. Must be called with the kernel lock held.
HANDLE kernel_named_open(KernelKind kind, const std::string& encoded, bool create,
                         KernelSetup setup, const void* params, bool* existed);

// Adds a handle for a new, unnamed object (refs 0); none when the table is full, the
// object then being released. Must be called with the kernel lock held.
HANDLE kernel_handle_add(KernelObject* object);

// The object behind a handle with one more reference, or none (ERROR_INVALID_HANDLE) when
// the handle is not live or of another kind. Takes the kernel lock itself.
KernelObject* kernel_handle_ref(HANDLE handle, KernelKind kind);
KernelObject* kernel_handle_ref_any(HANDLE handle);

// Drops a reference; the last one frees the object. `locked` says whether the caller holds
// the kernel lock.
void kernel_object_unref(KernelObject* object, bool locked);

// Shared memory behind events and mappings. Open: a named object's memory (in its lock
// file) is made afresh, zero-filled, when `created`, else joined; an unnamed object gets
// private memory. Its descriptor goes into object->memory_fd, its size into size. Close
// unmaps and closes it.
bool kernel_memory_open(KernelObject* object, bool created, uint64_t size);
void kernel_memory_close(KernelObject* object);

// Waits of each waitable kind, for WaitForSingleObject (a reference held, no lock).
DWORD kernel_mutex_wait(KernelObject* mutex, DWORD milliseconds);
DWORD kernel_event_wait(KernelObject* event, DWORD milliseconds);
DWORD kernel_process_wait(KernelObject* process, DWORD milliseconds);

// CLOCK_MONOTONIC in nanoseconds, for time-outs.
int64_t kernel_now_ns();

// Sets a byte lock of an object's lock file: type F_RDLCK, F_WRLCK or F_UNLCK; `wait`
// blocks until it can be had. False when it cannot be had (or on error).
bool kernel_byte_lock(int fd, int byte, int type, bool wait);
