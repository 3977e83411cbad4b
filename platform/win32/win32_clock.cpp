// Clocks: the performance counter is CLOCK_MONOTONIC at 10 MHz (so a counter difference
// times 1,000,000 stays within 64 bits for days), timeGetTime is monotonic milliseconds
// truncated to 32 bits, Sleep sleeps the whole length. Sleep(0) yields; when the yield
// comes straight back (nothing else was ready to run on this processor) it sleeps
// YIELD_IDLE_US instead, so that a loop of Sleep(0) waits rather than spins. The timer
// period calls keep their shape and change nothing. Tests may swap in a manual clock.
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <cerrno>

#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"

#define COUNTER_FREQUENCY 10000000
// A loop of Sleep(0) then wakes every 100-170 us (the kernel's timer slack is 50 us), so
// a frame limiter's last Sleep(0) ends within a fifth of a millisecond of its deadline; a
// wake-up costs some 3-30 us of processor time (the most in a virtual machine), so the
// longer the nap, the fewer of them.
#define YIELD_IDLE_US 100

static struct {
    bool manual;
    int64_t now_ns;
    int64_t yield_ns;
    bool frequency_fails;
    std::vector<DWORD> sleeps;
} test_clock;

static int64_t clock_ns() {
    if (test_clock.manual) return test_clock.now_ns;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (test_clock.frequency_fails) {
        frequency->QuadPart = 0;
        return FALSE;
    }
    frequency->QuadPart = COUNTER_FREQUENCY;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = clock_ns() / (1000000000 / COUNTER_FREQUENCY);
    return TRUE;
}

DWORD timeGetTime() { return static_cast<DWORD>(static_cast<uint64_t>(clock_ns() / 1000000)); }

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
    if (caps == nullptr || size != sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

// A yield that switched to another thread counts as an involuntary switch of this one.
static long involuntary_switches() {
    rusage usage;
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nivcsw : 0;
}

static void yield_or_nap() {
    const long before = involuntary_switches();
    sched_yield();
    if (involuntary_switches() != before) return;
    const timespec nap{0, YIELD_IDLE_US * 1000};
    nanosleep(&nap, nullptr);  // a signal may cut it short, as a yield would be
}

void Sleep(DWORD milliseconds) {
    if (test_clock.manual) {
        test_clock.sleeps.push_back(milliseconds);
        test_clock.now_ns += milliseconds == 0 ? test_clock.yield_ns
                                               : static_cast<int64_t>(milliseconds) * 1000000;
        return;
    }
    if (milliseconds == 0) {
        yield_or_nap();
        return;
    }
    // A signal cuts nanosleep short; sleep on for what is left.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void win32_test_clock_manual(bool on, int64_t start_ns) {
    test_clock.manual = on;
    test_clock.now_ns = start_ns;
    test_clock.yield_ns = 100000;
    test_clock.sleeps.clear();
}

void win32_test_clock_advance(int64_t ns) { test_clock.now_ns += ns; }
void win32_test_clock_set_yield(int64_t ns) { test_clock.yield_ns = ns; }
const std::vector<DWORD>& win32_test_sleeps() { return test_clock.sleeps; }
void win32_test_sleeps_clear() { test_clock.sleeps.clear(); }
void win32_test_frequency_fails(bool fails) { test_clock.frequency_fails = fails; }
