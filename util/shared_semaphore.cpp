// The cross-process semaphore: the count lives in a named 20-byte section under a spin
// lock and is never held across a wait; a named auto-reset event wakes waiters that found
// the count at 0.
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
// A time-out is a deadline from the call: wake-ups that find nothing do not extend it.
//
// A killed process never wedges the others. The lock word holds the id of the holding
// process (0 when free), taken with a compare-exchange. A locker that keeps finding the
// same other holder looks whether that process still runs; when it has ended, the locker
// takes the lock over from it and signals the event if the rule above is broken (the dead
// holder may have added units without signalling). What the dead process held is lost
// with it: the units it had taken, and its place in `waiters` when it died waiting, which
// only costs later releases a spare signal. A joiner waits for `ready` only while the
// section's set-up can still happen: a creator that died holding the lock, or no set-up
// within READY_WAIT_MS, makes a joining create set the section up itself (under the lock,
// unless somebody did meanwhile) and an open fail with ERROR_FILE_NOT_FOUND.
#include "util/shared_semaphore.h"

#include <cstring>
#include <new>

static constexpr int SPINS_BEFORE_LOOKING = 64;
static constexpr DWORD READY_WAIT_MS = 1000;

// Whether a process still runs. One that cannot be looked at counts as running, so a lock
// is never taken from a live holder.
static bool process_running(LONG id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// A lock word held by another process that has ended; looked at only after the same
// holder was seen SPINS_BEFORE_LOOKING times in a row.
struct HolderWatch {
    LONG seen = 0;
    int spins = 0;
};

static bool holder_gone(HolderWatch* watch, LONG holder, LONG self) {
    if (holder != watch->seen) {
        watch->seen = holder;
        watch->spins = 0;
        return false;
    }
    if (holder == self || ++watch->spins < SPINS_BEFORE_LOOKING) return false;
    watch->spins = 0;
    return !process_running(holder);
}

static void section_lock(SharedSemaphore* semaphore) {
    SharedSemaphoreSection* section = semaphore->section;
    const auto self = static_cast<LONG>(GetCurrentProcessId());
    HolderWatch watch;
    for (;;) {
        const LONG holder = InterlockedCompareExchange(&section->lock, self, 0);
        if (holder == 0) return;
        if (holder_gone(&watch, holder, self) &&
            InterlockedCompareExchange(&section->lock, self, holder) == holder) {
            if (section->count > 0 && section->waiters > 0) SetEvent(semaphore->event);
            return;
        }
        Sleep(0);
    }
}

static void section_unlock(SharedSemaphore* semaphore) { InterlockedExchange(&semaphore->section->lock, 0); }

// Closes what a failed create or open made, keeping the error of the call that failed.
static SharedSemaphore* fail(SharedSemaphore* semaphore) {
    DWORD error = GetLastError();
    shared_semaphore_close(semaphore);
    SetLastError(error);
    return nullptr;
}

// Sets the section up unless somebody already has; ready is written last.
static void section_set_up(SharedSemaphore* semaphore, LONG initial, LONG maximum) {
    SharedSemaphoreSection* section = semaphore->section;
    section_lock(semaphore);
    if (section->ready == 0) {
        section->waiters = 0;
        section->count = initial;
        section->maximum = maximum;
        InterlockedExchange(&section->ready, 1);
    }
    section_unlock(semaphore);
}

// True once the section is set up; false when its set-up will not come (see above).
static bool wait_ready(SharedSemaphore* semaphore) {
    const SharedSemaphoreSection* section = semaphore->section;
    const auto self = static_cast<LONG>(GetCurrentProcessId());
    const DWORD start = timeGetTime();
    HolderWatch watch;
    while (section->ready == 0) {
        const LONG holder = section->lock;
        if (holder != 0 && holder_gone(&watch, holder, self)) return false;
        if (timeGetTime() - start >= READY_WAIT_MS && holder == 0) return false;
        Sleep(0);
    }
    return true;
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
    // An earlier creator's count and maximum apply, unless it died before setting them.
    if (made != ERROR_ALREADY_EXISTS || !wait_ready(semaphore)) section_set_up(semaphore, initial, maximum);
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
    if (!wait_ready(semaphore)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return fail(semaphore);
    }
    return semaphore;
}

DWORD shared_semaphore_wait(SharedSemaphore* semaphore, DWORD timeout_ms) {
    SharedSemaphoreSection* section = semaphore->section;
    const DWORD start = timeGetTime();
    bool counted = false;
    section_lock(semaphore);
    for (;;) {
        if (section->count >= 1) {
            section->count = section->count - 1;
            if (counted) section->waiters = section->waiters - 1;
            if (section->count >= 1 && section->waiters > 0) SetEvent(semaphore->event);
            section_unlock(semaphore);
            return 0;
        }
        if (!counted) {
            section->waiters = section->waiters + 1;
            counted = true;
        }
        ResetEvent(semaphore->event);
        section_unlock(semaphore);
        DWORD left = timeout_ms;
        if (timeout_ms != INFINITE) {
            const DWORD spent = timeGetTime() - start;
            left = spent < timeout_ms ? timeout_ms - spent : 0;
        }
        DWORD woke = WaitForSingleObject(semaphore->event, left);
        section_lock(semaphore);
        if (woke == WAIT_TIMEOUT && section->count < 1) {
            section->waiters = section->waiters - 1;
            section_unlock(semaphore);
            return WAIT_TIMEOUT;
        }
    }
}

int shared_semaphore_release(SharedSemaphore* semaphore, LONG count, LONG* previous) {
    SharedSemaphoreSection* section = semaphore->section;
    section_lock(semaphore);
    if (previous != nullptr) *previous = section->count;
    if (count < 0 || count > section->maximum - section->count) {
        section_unlock(semaphore);
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    section->count = section->count + count;
    if (count > 0 && section->waiters > 0) SetEvent(semaphore->event);
    section_unlock(semaphore);
    return 1;
}

void shared_semaphore_close(SharedSemaphore* semaphore) {
    if (semaphore == nullptr) return;
    if (semaphore->section != nullptr) UnmapViewOfFile(semaphore->section);
    if (semaphore->mapping != nullptr) CloseHandle(semaphore->mapping);
    if (semaphore->event != nullptr) CloseHandle(semaphore->event);
    delete semaphore;
}
