// The clocks on the real monotonic clock and on the manual test clock.
#include <sys/resource.h>

#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "tests/support/support.h"

namespace {

// The timeGetTime readings enclose the counter readings, so both clocks must span the same sleep.
TEST(Win32Clock, RealClocksAgreeAndSleepLastsAtLeastItsLength) {
    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10000000);
    TIMECAPS caps;
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(caps.wPeriodMin, 1u);
    // A size too small for the structure must be refused.
    EXPECT_EQ(timeGetDevCaps(&caps, 1), static_cast<MMRESULT>(TIMERR_NOCANDO));
    EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
    DWORD ms_before = timeGetTime();
    QueryPerformanceCounter(&before);
    Sleep(20);
    QueryPerformanceCounter(&after);
    DWORD ms_after = timeGetTime();
    timeEndPeriod(1);
    // At 10 MHz a 20 ms sleep takes at least 20 * 10000000 / 1000 = 200000 ticks.
    EXPECT_GE(after.QuadPart - before.QuadPart, 20 * frequency.QuadPart / 1000);
    EXPECT_GE(ms_after - ms_before, 19u);  // whole milliseconds of a 20 ms stretch
    Sleep(0);  // a yield returns
}

// Each Sleep(0) gives up the processor: to another thread that is ready to run, or, with
// none, for a nap, so that a loop of Sleep(0) waits instead of spinning. The thread's
// context switches count both.
TEST(Win32Clock, EverySleepZeroGivesUpTheProcessor) {
    constexpr long CALLS = 200;
    rusage before, after;
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &before), 0);
    for (long i = 0; i < CALLS; ++i) Sleep(0);
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &after), 0);
    EXPECT_GE((after.ru_nvcsw - before.ru_nvcsw) + (after.ru_nivcsw - before.ru_nivcsw), CALLS);
}

TEST(Win32Clock, ManualClockMovesOnlyWhenAdvancedOrSleptAndWrapsMilliseconds) {
    const int64_t ms = 1000000;
    // The manual clock counts nanoseconds. It starts at 0xFFFFFFFB ms, five milliseconds before
    // the 32-bit value wraps to 0; the 64-bit literal keeps the product from overflowing.
    win32_test_clock_manual(true, (INT64_C(0xFFFFFFFF) - 4) * ms);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFFu - 4);
    LARGE_INTEGER c0, c1;
    QueryPerformanceCounter(&c0);
    win32_test_clock_advance(3 * ms);
    Sleep(7);
    // From here a yield costs half a millisecond, so the total is 3 + 7 + 0.5 = 10.5 ms.
    win32_test_clock_set_yield(ms / 2);
    Sleep(0);
    QueryPerformanceCounter(&c1);
    EXPECT_EQ(c1.QuadPart - c0.QuadPart, 105000);  // 10.5 ms at 10 MHz
    EXPECT_EQ(timeGetTime(), 5u);                   // 0xFFFFFFFB + 10, truncated to 32 bits
    EXPECT_EQ(win32_test_sleeps(), (std::vector<DWORD>{7, 0}));
    win32_test_sleeps_clear();
    EXPECT_TRUE(win32_test_sleeps().empty());
    // Later tests in this process need the real clock back.
    win32_test_clock_manual(false);
    EXPECT_NE(timeGetTime(), 5u);
}

TEST(Win32Clock, FrequencyCanBeMadeToFail) {
    win32_test_frequency_fails(true);
    LARGE_INTEGER frequency;
    // A nonzero start value proves that the failing call writes the 0.
    frequency.QuadPart = 123;
    EXPECT_FALSE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 0);
    win32_test_frequency_fails(false);
    EXPECT_TRUE(QueryPerformanceFrequency(&frequency));
}

}  // namespace
