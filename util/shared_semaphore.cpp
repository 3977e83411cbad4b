// The cross-process semaphore: the count lives in a named 20-byte section under a spin
// lock taken with InterlockedExchange (Sleep(0) between tries) and never held across a
// wait; a named auto-reset event wakes waiters that found the count at 0.
//
// No wake-up is ever lost. An auto-reset event keeps at most one pending signal, so
// signals given to waiters that have counted themselves in but not yet blocked could merge
// and strand a waiter while units are free. Instead the scheme keeps one rule: whenever the
// lock is let go with count > 0 and waiters > 0, the event is signalled, or a waiter is
// awake and about to look again. Hence:
// - `waiters` counts waiters that found the count at 0 and have not returned; each waiter
//   counts itself in once and out once, whatever way it leaves;
// - a release that adds units while waiters are counted signals the event;
// - a waiter (or any taker) that leaves units behind while waiters are counted signals it
//   again, passing the wake-up on; the signal it consumed thus never goes missing;
// - a waiter resets the event only when the count is 0, when no signal can be owed;
// - a waiter whose wait timed out looks at the count once more under the lock, and takes a
//   unit rather than report a time-out while one is free.
// After a wake-up that finds the count at 0 again the full time-out applies anew.
#include "util/shared_semaphore.h"

#include <cstring>
#include <new>

static void section_lock(SharedSemaphoreSection* section) {
    while (InterlockedExchange(&section->lock, 1) != 0) Sleep(0);
}

static void section_unlock(SharedSemaphoreSection* section) {
    InterlockedExchange(&section->lock, 0);
}

// Closes what a failed create or open made, keeping the error of the call that failed.
static SharedSemaphore* fail(SharedSemaphore* semaphore) {
    DWORD error = GetLastError();
    shared_semaphore_close(semaphore);
    SetLastError(error);
    return nullptr;
}

static void wait_ready(const SharedSemaphoreSection* section) {
    while (section->ready == 0) Sleep(0);
}

// Object names: wsprintfA writes at most 1024 characters and the NUL, so a buffer of that
// size holds any name, even one longer than create allows.
struct ObjectNames {
    char event[1025];
    char section[1025];
};

static void format_names(const char* name, ObjectNames* names) {
    wsprintfA(names->event, "PWQ_MSECT_EVT_%s", name);
    wsprintfA(names->section, "PWQ_MSECT_MMF_%s", name);
}

SharedSemaphore* shared_semaphore_create(LONG initial, LONG maximum, const char* name) {
    if (maximum < 1 || initial > maximum || initial < 0 ||
        (name != nullptr && std::strlen(name) > SHARED_SEMAPHORE_NAME_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* semaphore = new (std::nothrow) SharedSemaphore{};
    if (semaphore == nullptr) return nullptr;
    ObjectNames names;
    if (name != nullptr) format_names(name, &names);
    semaphore->event = CreateEventA(nullptr, FALSE, FALSE, name != nullptr ? names.event : nullptr);
    if (semaphore->event == nullptr) return fail(semaphore);
    semaphore->mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            sizeof(SharedSemaphoreSection),
                                            name != nullptr ? names.section : nullptr);
    const DWORD made = GetLastError();
    if (semaphore->mapping != nullptr) {
        semaphore->section = static_cast<SharedSemaphoreSection*>(
            MapViewOfFile(semaphore->mapping, FILE_MAP_WRITE, 0, 0, 0));
    }
    if (semaphore->section == nullptr) return fail(semaphore);
    SharedSemaphoreSection* section = semaphore->section;
    if (made == ERROR_ALREADY_EXISTS) {
        wait_ready(section);  // an earlier creator's count and maximum apply
    } else {
        section->lock = 0;
        section->waiters = 0;
        section->count = initial;
        section->maximum = maximum;
        InterlockedExchange(&section->ready, 1);
    }
    return semaphore;
}

SharedSemaphore* shared_semaphore_open(const char* name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* semaphore = new (std::nothrow) SharedSemaphore{};
    if (semaphore == nullptr) return nullptr;
    ObjectNames names;
    format_names(name, &names);
    semaphore->event = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, names.event);
    if (semaphore->event == nullptr) return fail(semaphore);
    semaphore->mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, names.section);
    if (semaphore->mapping == nullptr) return fail(semaphore);
    semaphore->section = static_cast<SharedSemaphoreSection*>(
        MapViewOfFile(semaphore->mapping, FILE_MAP_WRITE, 0, 0, 0));
    if (semaphore->section == nullptr) return fail(semaphore);
    wait_ready(semaphore->section);
    return semaphore;
}

DWORD shared_semaphore_wait(SharedSemaphore* semaphore, DWORD timeout_ms) {
    SharedSemaphoreSection* section = semaphore->section;
    bool counted = false;
    section_lock(section);
    for (;;) {
        if (section->count >= 1) {
            section->count = section->count - 1;
            if (counted) section->waiters = section->waiters - 1;
            if (section->count >= 1 && section->waiters > 0) SetEvent(semaphore->event);
            section_unlock(section);
            return 0;
        }
        if (!counted) {
            section->waiters = section->waiters + 1;
            counted = true;
        }
        ResetEvent(semaphore->event);
        section_unlock(section);
        DWORD woke = WaitForSingleObject(semaphore->event, timeout_ms);
        section_lock(section);
        if (woke == WAIT_TIMEOUT && section->count < 1) {
            section->waiters = section->waiters - 1;
            section_unlock(section);
            return WAIT_TIMEOUT;
        }
    }
}

int shared_semaphore_release(SharedSemaphore* semaphore, LONG count, LONG* previous) {
    SharedSemaphoreSection* section = semaphore->section;
    section_lock(section);
    if (previous != nullptr) *previous = section->count;
    if (count < 0 || count > section->maximum - section->count) {
        section_unlock(section);
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    section->count = section->count + count;
    if (count > 0 && section->waiters > 0) SetEvent(semaphore->event);
    section_unlock(section);
    return 1;
}

void shared_semaphore_close(SharedSemaphore* semaphore) {
    if (semaphore == nullptr) return;
    if (semaphore->section != nullptr) UnmapViewOfFile(semaphore->section);
    if (semaphore->mapping != nullptr) CloseHandle(semaphore->mapping);
    if (semaphore->event != nullptr) CloseHandle(semaphore->event);
    delete semaphore;
}
