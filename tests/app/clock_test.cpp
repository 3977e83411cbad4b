// Time differences, the high-resolution clock and the frame limiter's decisions, on the
// platform's manual clock: the test moves time, and Sleep moves it by what was asked.
#include <cstdint>
#include <string>
#include <vector>

#include "app/frame_limiter.h"
#include "app/frame_report.h"
#include "app/perf_clock.h"
#include "platform/win32/win32_test.h"
#include "tests/support/support.h"

namespace {

// Checks the clock helpers and the limiter against time that the tests advance themselves, so the
// expected sleeps and rates can be worked out by hand. The fixture starts the manual clock, sets
// both modules to 30 frames per second and empties the sleep log. Most tests then call frame(),
// which advances the clock by the work time and runs one wait, and compare the logged sleeps or
// the elapsed time with the frame period.
const int64_t MS = 1000000;  // nanoseconds

TEST(Clock, Differences) {
    struct MsCase {
        uint32_t earlier, later, diff;
    };
    // When later is below earlier, the expected value is (2^32 - 1 - earlier) + later: the third
    // case gives 15 + 16 = 31.
    for (const MsCase& c : {MsCase{10, 25, 15}, MsCase{7, 7, 0}, MsCase{4294967280u, 16, 31},
                            MsCase{1, 0, 0xFFFFFFFEu}}) {
        EXPECT_EQ(ms_diff(c.earlier, c.later), c.diff) << c.earlier << " " << c.later;
    }
    struct CounterCase {
        int64_t earlier, later, diff;
    };
    // Equal counter values expect the maximum rather than zero, unlike equal milliseconds.
    for (const CounterCase& c : {CounterCase{100, 250, 150}, CounterCase{5, 5, INT64_MAX},
                                 CounterCase{250, 100, INT64_MIN + 149},  // (2^63 - 1 - 100) + 250, wrapped
                                 CounterCase{INT64_MIN, INT64_MAX, -1}}) {
        EXPECT_EQ(counter_diff(c.earlier, c.later), c.diff) << c.earlier << " " << c.later;
    }
}

// The manual clock must be on before the two inits, so that the times they take come from it. The
// sleep log is cleared last, leaving only sleeps made by the test.
class Limiter : public ::testing::Test {
protected:
    void SetUp() override {
        win32_test_clock_manual(true, 1000 * MS);
        perf_clock_init(30);
        frame_limiter_init(30);
        win32_test_sleeps_clear();
    }
    void TearDown() override { win32_test_clock_manual(false); }

    // A frame whose work takes work_ns, then the wait; the time the wait took.
    int64_t frame(int64_t work_ns) {
        win32_test_clock_advance(work_ns);
        int64_t before = perf_counter_now();
        frame_limiter_wait();
        return (perf_counter_now() - before) * 100;  // 10 MHz counts to ns
    }
};

// The first sleep is 32 - 10 - 3 = 19 ms, holding back 3 ms; the remainder is waited out with
// zero-length sleeps.
TEST_F(Limiter, TenMillisecondFrameSleepsNineteenThenYieldsToThePeriod) {
    EXPECT_EQ(frame_limiter().budget_ms, 32);
    frame(10 * MS);
    const std::vector<DWORD>& sleeps = win32_test_sleeps();
    ASSERT_GE(sleeps.size(), 2u);
    EXPECT_EQ(sleeps[0], 19u);
    for (size_t i = 1; i < sleeps.size(); ++i) EXPECT_EQ(sleeps[i], 0u) << i;
    // The millisecond clock passes the 32 ms budget at 33 ms, before the counter's 33.33.
    int64_t now = perf_counter_now() * 100;
    EXPECT_GE(now - 1000 * MS, 33 * MS);
    EXPECT_LT(now - 1000 * MS, 33 * MS + MS / 3);
}

// Work of 40 ms is already past the 32 ms budget, yet one Sleep(0) is still expected.
TEST_F(Limiter, LateFrameYieldsExactlyOnce) {
    frame(40 * MS);
    EXPECT_EQ(win32_test_sleeps(), std::vector<DWORD>{0});
}

// Clearing the log between the frames makes entry 0 the second frame's first sleep.
TEST_F(Limiter, PeriodIsMeasuredFromTheEndOfThePreviousWait) {
    frame(10 * MS);
    int64_t end_first = perf_counter_now();
    win32_test_sleeps_clear();
    frame(20 * MS);
    EXPECT_EQ(win32_test_sleeps()[0], 9u);  // 32 - 20 - 3
    EXPECT_GE((perf_counter_now() - end_first) * 100, 33 * MS);
}

// Thirty 20 ms frames last 600 ms, which gives 50 per second. With 10 ms frames the stored rate is
// 100, and only frame_rate_get caps it at 60.
TEST_F(Limiter, DisabledNeverSleepsButKeepsMeasuring) {
    frame_limiter_set_enabled(0);
    for (int i = 0; i < 30; ++i) frame(20 * MS);
    EXPECT_TRUE(win32_test_sleeps().empty());
    float measured = 0;
    int target = 0;
    frame_rate_get(&measured, &target);
    EXPECT_FLOAT_EQ(measured, 50.0f);
    EXPECT_EQ(target, 30);
    for (int i = 0; i < 30; ++i) frame(10 * MS);  // 100 per second is reported as 60
    frame_rate_get(&measured, &target);
    EXPECT_FLOAT_EQ(measured, 60.0f);
    EXPECT_FLOAT_EQ(frame_limiter().measured_rate, 100.0f);
    EXPECT_EQ(frame_rate_target(), 30);
}

// After 29 frames the rate is still 0; the thirtieth closes the window. Writing the field directly
// then shows that a rate under the cap is returned unchanged.
TEST_F(Limiter, MeasuredRateIsPerWindowOfThirtyFrames) {
    for (int i = 0; i < 29; ++i) frame(10 * MS);
    float measured = -1;
    int target = 0;
    frame_rate_get(&measured, &target);
    EXPECT_EQ(measured, 0.0f);  // no window has ended yet
    frame(10 * MS);
    frame_rate_get(&measured, &target);
    EXPECT_NEAR(measured, 30.3f, 0.05f);  // thirty 33 ms frames
    frame_limiter().measured_rate = 29.7f;
    frame_rate_get(&measured, &target);
    EXPECT_FLOAT_EQ(measured, 29.7f);
}

// The frequency query fails only during the two inits. perf_counter_now then returns 0, so the
// test reads QueryPerformanceCounter itself to measure the wait.
TEST_F(Limiter, WithoutCounterItPacesOnTheMillisecondClock) {
    win32_test_frequency_fails(true);
    perf_clock_init(30);
    frame_limiter_init(30);
    win32_test_frequency_fails(false);
    EXPECT_EQ(perf_frequency(), 0);
    EXPECT_EQ(perf_counter_now(), 0);
    win32_test_sleeps_clear();
    LARGE_INTEGER t0;
    QueryPerformanceCounter(&t0);
    win32_test_clock_advance(10 * MS);
    frame_limiter_wait();
    LARGE_INTEGER t1;
    QueryPerformanceCounter(&t1);
    EXPECT_EQ(win32_test_sleeps()[0], 19u);
    EXPECT_GE((t1.QuadPart - t0.QuadPart) * 100, 33 * MS);  // more than 32 ms on the ms clock
    EXPECT_EQ(perf_draw_percent(), 0.0f);
    int64_t stamp = 0;
    EXPECT_EQ(perf_percent_since(&stamp), 0.0f);
}

TEST_F(Limiter, PercentagesOfTheFramePeriod) {
    EXPECT_EQ(perf_percent_since(nullptr), 0.0f);
    int64_t stamp = -1;
    perf_stamp(&stamp);
    EXPECT_EQ(stamp, perf_counter_now());
    perf_stamp(nullptr);
    // Half of the 33,333,333 ns period, hence 50 percent.
    win32_test_clock_advance(33333333 / 2);
    EXPECT_NEAR(perf_percent_since(&stamp), 50.0f, 0.01f);

    perf_mark_frame_start();
    win32_test_clock_advance(8333333);
    perf_mark_draw_end();
    win32_test_clock_advance(8333334);
    perf_mark_present_end();
    // Both marks are measured from the frame start: 8.33 ms is 25 percent of the period, and the
    // present mark at 16.67 ms is 50, not another 25.
    EXPECT_NEAR(perf_draw_percent(), 25.0f, 0.01f);
    EXPECT_NEAR(perf_present_percent(), 50.0f, 0.01f);
    // 10,000,000 / 30 is 333,333 counts, one whole period at 10 MHz.
    EXPECT_NEAR(perf_frame_fraction(perf_clock().frame_start + 10000000 / 30), 1.0f, 0.001f);
}

// Frames of known periods, the limiter off (it still measures): the first window is left
// out, a percentile reads as its bin's upper edge but never past the longest period, a
// period past the histogram is kept exactly as the longest.
TEST_F(Limiter, FrameReportFromTheSecondWindowOn) {
    frame_report_init();
    EXPECT_EQ(frame_report_text(),
              "frames 0, measured rate 0.00 to 0.00 fps, frame period median 0.00 ms, p99 0.00 ms, "
              "longest 0.00 ms (from frame 31 on)\n");
    frame_limiter_set_enabled(0);
    for (int n = 1; n <= 240; ++n) {
        perf_mark_frame_start();
        int64_t period = n <= 30 ? 100 * MS : n == 100 ? 36 * MS : n == 150 ? 250 * MS : n == 200 || n == 201 ? 34 * MS : 33 * MS;
        frame(period);
        frame_report_frame();
    }
    // Periods of frames 31-239: 205 of 33 ms, two of 34, one of 36, one of 250. Windows
    // of 990 ms give 30.30 fps; the one with the 250 ms frame 1207 ms, 24.86 fps.
    EXPECT_EQ(frame_report_text(),
              "frames 240, measured rate 24.86 to 30.30 fps, frame period median 33.01 ms, p99 34.01 ms, "
              "longest 250.00 ms (from frame 31 on)\n");
    frame_report_init();
    for (int n = 1; n <= 40; ++n) {
        perf_mark_frame_start();
        frame(33004000);  // every period in the bin up to 33.01 ms
        frame_report_frame();
    }
    EXPECT_NE(frame_report_text().find("median 33.00 ms, p99 33.00 ms, longest 33.00 ms"), std::string::npos)
        << frame_report_text();
}

TEST_F(Limiter, MillisecondClock) {
    uint32_t start = ms_now();
    win32_test_clock_advance(25 * MS);
    EXPECT_EQ(ms_since(start), 25u);
    EXPECT_EQ(ms_now_with_period(0), start + 25);
}

}  // namespace
