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
//   counts itself in once and out once, whatever way it leaves (a timed-out one perhaps
//   later, see below: meanwhile it only costs a spare signal);
// - a release that adds units while waiters are counted signals the event;
// - a waiter (or any taker) that leaves units behind while waiters are counted signals it
//   again, passing the wake-up on; the signal it consumed thus never goes missing;
// - a waiter resets the event only when the count is 0, when no signal can be owed;
// - a waiter whose wait timed out looks at the count once more under the lock, and takes a
//   unit rather than report a time-out while one is free.
// A time-out is a deadline from the call: wake-ups that find nothing do not extend it.
//
// A killed process never wedges the others. The lock word holds the id of the holding
// process (0 when free), taken with a compare-exchange; a lock word of 1 is a holder that
// follows the section's format (0 free, 1 taken) and is never taken over. A locker that
// keeps finding the lock taken looks whether its holder still runs; when it has ended, the
// locker takes the lock over from it and signals the event if the rule above is broken
// (the dead holder may have added units without signalling). What the dead process held is
// lost with it: the units it had taken, and its place in `waiters` when it died waiting,
// which only costs later releases a spare signal. A process whose own id is 1, the first
// of a PID namespace, needs no take-over: its end ends every process of the namespace, so
// nobody there is left waiting for its lock.
// A joiner waits for `ready` only while the section's set-up can still happen: a creator
// that died holding the lock, or no set-up within READY_WAIT_MS, makes a joining create set
// the section up itself (under the lock, unless somebody did meanwhile) and an open fail
// with ERROR_FILE_NOT_FOUND.
//
// Nobody spins for ever at full speed. A locker that finds the lock taken yields for
// YIELDS_BEFORE_SLEEPING tries, then sleeps 1 ms between tries, so that a holder that is
// stopped, or has ended while its id went to another process, costs the others next to no
// processor time. A timed wait gives up the lock by its deadline (checked from the
// TRIES_BEFORE_GIVING_UP-th try on, so a holder that is merely descheduled is still met,
// and at every try after it, so a yield that naps cannot carry the wait past its deadline
// by more than one pause) and returns WAIT_TIMEOUT; a waiter that
// leaves so while counted in cannot count itself out, so the record owes the decrement to
// the next lock it takes (or its close), and the waiter passes on any wake-up it took.
// An untimed wait and a release wait for the lock as long as it takes.
#include "util/shared_semaphore.h"

#include <cstring>
#include <new>

static constexpr int YIELDS_BEFORE_SLEEPING = 64;
static constexpr int TRIES_BEFORE_GIVING_UP = 4;
static constexpr DWORD READY_WAIT_MS = 1000;
static constexpr LONG FORMAT_HOLDER = 1;

// Whether a process still runs. One that cannot be looked at counts as running, so a lock
// is never taken from a live holder.
static bool process_running(LONG id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// A holder of the lock word that has ended: never this process, nor a format-following one.
static bool holder_ended(LONG holder, LONG self) {
    return holder != self && holder != FORMAT_HOLDER && !process_running(holder);
}

// One pause between tries at a taken lock: a yield at first, then a short sleep.
static void back_off(int tries) { Sleep(tries < YIELDS_BEFORE_SLEEPING ? 0 : 1); }

// When a timed wait ends: a span from the call on timeGetTime's clock (INFINITE: never).
// The clock is first read when something has to wait, which keeps it off the uncontended
// path; that is within moments of the call.
struct Deadline {
    DWORD span;
    DWORD start;
    bool started;
};

static DWORD deadline_spent(Deadline* deadline) {
    if (!deadline->started) {
        deadline->start = timeGetTime();
        deadline->started = true;
    }
    return timeGetTime() - deadline->start;
}

static bool deadline_passed(Deadline* deadline) {
    return deadline->span != INFINITE && deadline_spent(deadline) >= deadline->span;
}

static DWORD time_left(Deadline* deadline) {
    if (deadline->span == INFINITE) return INFINITE;
    const DWORD spent = deadline_spent(deadline);
    return spent < deadline->span ? deadline->span - spent : 0;
}

// The lock is this record's: the count-outs it owes are paid.
static void lock_taken(SharedSemaphore* semaphore) {
    if (semaphore->owed_waiters != 0) {
        const LONG owed = InterlockedExchange(&semaphore->owed_waiters, 0);
        semaphore->section->waiters = semaphore->section->waiters - owed;
    }
}

// The lock after a first try found it taken by holder; false when the deadline passed first.
static bool section_lock_contended(SharedSemaphore* semaphore, Deadline* deadline, LONG self, LONG holder) {
    SharedSemaphoreSection* section = semaphore->section;
    deadline_spent(deadline);
    for (int tries = 0;; ++tries) {
        if (tries >= TRIES_BEFORE_GIVING_UP) {
            if (holder_ended(holder, self) && InterlockedCompareExchange(&section->lock, self, holder) == holder) {
                lock_taken(semaphore);
                if (section->count > 0 && section->waiters > 0) SetEvent(semaphore->event);
                return true;
            }
            if (deadline_passed(deadline)) return false;
        }
        back_off(tries);
        holder = InterlockedCompareExchange(&section->lock, self, 0);
        if (holder == 0) {
            lock_taken(semaphore);
            return true;
        }
    }
}

// Takes the lock; false when the deadline passed first. The first try is all the
// uncontended path does.
static inline bool section_lock(SharedSemaphore* semaphore, Deadline* deadline) {
    const auto self = static_cast<LONG>(GetCurrentProcessId());
    const LONG holder = InterlockedCompareExchange(&semaphore->section->lock, self, 0);
    if (holder != 0) return section_lock_contended(semaphore, deadline, self, holder);
    lock_taken(semaphore);
    return true;
}

static void section_lock_untimed(SharedSemaphore* semaphore) {
    Deadline never = {INFINITE, 0, false};
    section_lock(semaphore, &never);
}

// Only the holder writes 0 to the lock word, so a release store orders every write made
// under the lock before the unlock as an exchange would, at a fraction of its cost on the
// uncontended path; other processes may still unlock with an exchange.
static void section_unlock(SharedSemaphore* semaphore) { WriteRelease(&semaphore->section->lock, 0); }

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
    section_lock_untimed(semaphore);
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
    for (int tries = 0; section->ready == 0; ++tries) {
        const LONG holder = section->lock;
        if (holder == 0 && timeGetTime() - start >= READY_WAIT_MS) return false;
        if (holder != 0 && tries >= YIELDS_BEFORE_SLEEPING && holder_ended(holder, self)) return false;
        back_off(tries);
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
    Deadline deadline = {timeout_ms, 0, false};
    if (!section_lock(semaphore, &deadline)) return WAIT_TIMEOUT;
    bool counted = false;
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
        const DWORD woke = WaitForSingleObject(semaphore->event, time_left(&deadline));
        if (!section_lock(semaphore, &deadline)) {
            InterlockedExchangeAdd(&semaphore->owed_waiters, 1);
            if (woke != WAIT_TIMEOUT) SetEvent(semaphore->event);
            return WAIT_TIMEOUT;
        }
        if (woke == WAIT_TIMEOUT && section->count < 1) {
            section->waiters = section->waiters - 1;
            section_unlock(semaphore);
            return WAIT_TIMEOUT;
        }
    }
}

int shared_semaphore_release(SharedSemaphore* semaphore, LONG count, LONG* previous) {
    SharedSemaphoreSection* section = semaphore->section;
    section_lock_untimed(semaphore);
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
    // Count-outs still owed are paid if the lock comes at once; else they stay as spare signals.
    Deadline now = {0, 0, false};
    if (semaphore->owed_waiters != 0 && section_lock(semaphore, &now)) {
        section_unlock(semaphore);
    }
    if (semaphore->section != nullptr) UnmapViewOfFile(semaphore->section);
    if (semaphore->mapping != nullptr) CloseHandle(semaphore->mapping);
    if (semaphore->event != nullptr) CloseHandle(semaphore->event);
    delete semaphore;
}
