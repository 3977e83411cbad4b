// The semaphore probe: the cross-process semaphore against lock words that it may and may
// not take over, as a program of its own, so that the Windows build (where process ids are
// multiples of 4 and none is 1) is tried under Wine as the Linux build is.
//
// Usage: pakro-semaphore-probe. It prints one line per case, "NAME RESULT WAITED_MS LOCK
// COUNT": the result of a wait of PROBE_WAIT_MS on a semaphore of one unit whose lock word
// the case sets, how long the wait took by timeGetTime, and the lock word and the count
// after it. The cases:
// - format_peer: 1, a holder that follows the section's format (0 free, 1 taken); it must
//   not be taken over: the wait times out after its time-out, lock and count unchanged;
// - dead_holder: an id that names no process; the lock is taken over and the unit taken.
// Exit code 0 when every case ran, 1 when a semaphore could not be made.
#include <cstdio>
#include <cstring>

#include "util/shared_semaphore.h"

#define PROBE_WAIT_MS 200

namespace {

struct ProbeCase {
    const char* name;
    LONG lock;
};

const ProbeCase CASES[] = {
    {"format_peer", 1},
    {"dead_holder", 0x7FFFFFFC},  // beyond the ids either system gives out
};

}  // namespace

int main() {
    for (const ProbeCase& c : CASES) {
        char name[SHARED_SEMAPHORE_NAME_MAX + 1];
        wsprintfA(name, "probe%lu_%c", static_cast<unsigned long>(GetCurrentProcessId()), c.name[0]);
        SharedSemaphore* s = shared_semaphore_create(1, 1, name);
        if (s == nullptr) return 1;
        s->section->lock = c.lock;
        const DWORD start = timeGetTime();
        const DWORD result = shared_semaphore_wait(s, PROBE_WAIT_MS);
        const DWORD waited = timeGetTime() - start;
        std::printf("%s %lu %lu %ld %ld\n", c.name, static_cast<unsigned long>(result),
                    static_cast<unsigned long>(waited), static_cast<long>(s->section->lock),
                    static_cast<long>(s->section->count));
        s->section->lock = 0;
        shared_semaphore_close(s);
    }
    return 0;
}
