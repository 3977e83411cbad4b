// A counting semaphore shared by name between processes and threads, with the call shape
// of the platform's semaphore: create with an initial count and a maximum, open by name,
// wait with a time-out, release units and learn the previous count. Built from a named
// auto-reset event that wakes waiters and a named 20-byte section holding the count,
// guarded by a spin lock inside the section. Errors are reported through GetLastError.
// A process killed while it uses the semaphore wedges nobody: its lock is taken over and
// only the units it held are lost. A process stopped inside the lock makes nobody spin: the
// others back off to short sleeps, and a timed wait still ends by its deadline.
#pragma once

#include "platform/win32/win32.h"

constexpr int SHARED_SEMAPHORE_NAME_MAX = 16;

// The shared section as every process using the name sees it: 32-bit little-endian fields.
struct SharedSemaphoreSection {
    volatile LONG ready;    // 0 until the creator has initialised the section, then 1
    volatile LONG lock;     // spin lock: 0 free, else the id of the holding process (1: a
                            // holder following the format, where a taken lock is 1)
    volatile LONG waiters;  // waiters that found the count at 0 and have not yet returned
    volatile LONG count;    // units currently available
    volatile LONG maximum;  // largest count allowed
};
static_assert(sizeof(SharedSemaphoreSection) == 20, "the section layout is shared between processes");

struct SharedSemaphore {
    HANDLE event;                      // the named auto-reset event; none until made
    HANDLE mapping;                    // the named section; none until made
    SharedSemaphoreSection* section;  // the mapped view; none until mapped
    volatile LONG owed_waiters;        // timed-out waiters not yet counted out of the section
};

// Makes the semaphore, or joins it (keeping its count and maximum) when the section already
// exists; none with ERROR_INVALID_PARAMETER for maximum < 1, initial outside 0..maximum or
// a name longer than SHARED_SEMAPHORE_NAME_MAX. Without a name it is reachable only through
// the record.
SharedSemaphore* shared_semaphore_create(LONG initial, LONG maximum, const char* name);
// Opens an existing semaphore; none when there is none by that name (or its creator died
// before setting it up: ERROR_FILE_NOT_FOUND).
SharedSemaphore* shared_semaphore_open(const char* name);
// Takes one unit: 0 when taken, WAIT_TIMEOUT (258) when the time-out (counted from the
// call) expired first.
DWORD shared_semaphore_wait(SharedSemaphore* semaphore, DWORD timeout_ms);
// Adds count units and wakes waiters; 1, or 0 with ERROR_INVALID_PARAMETER when count is
// negative or would pass the maximum (nothing changes then). previous, when given, gets the
// count from before, refused or not.
int shared_semaphore_release(SharedSemaphore* semaphore, LONG count, LONG* previous);
// Unmaps the view, closes both handles and frees the record; none is allowed.
void shared_semaphore_close(SharedSemaphore* semaphore);
