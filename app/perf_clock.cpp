// The high-resolution clock and the wrapping time differences. Counter readings are 0
// unless QueryPerformanceFrequency succeeded; the percentage figures are 0 when there is
// no counter (a frequency of 0). Products that may wrap are formed in unsigned 64-bit
// arithmetic, as the wrapping results are part of the contract.
#include "app/perf_clock.h"

#include <cstring>

#include "platform/win32/win32.h"

static PerfClock clock_state;

PerfClock& perf_clock() { return clock_state; }

// Has to run before frame_limiter_init, which already takes a counter reading. The rate is in
// frames per second and sets the period that the fractions refer to.
void perf_clock_init(int32_t rate) {
    std::memset(&clock_state, 0, sizeof clock_state);
    clock_state.rate = rate;
    LARGE_INTEGER frequency;
    frequency.QuadPart = 0;
    clock_state.available = QueryPerformanceFrequency(&frequency) ? 1 : 0;
    // A frequency of 0 marks the missing counter, and callers test it before they divide.
    clock_state.frequency = clock_state.available ? frequency.QuadPart : 0;
    clock_state.ready = 1;
}

void perf_clock_end() {}

int64_t perf_counter_now() {
    if (!clock_state.available || !clock_state.ready) return 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

int64_t perf_frequency() { return clock_state.frequency; }

void perf_mark_frame_start() { clock_state.frame_start = perf_counter_now(); }
void perf_mark_draw_end() { clock_state.draw_end = perf_counter_now(); }
void perf_mark_present_end() { clock_state.present_end = perf_counter_now(); }

// The share of one frame period between the frame start and the stamp. At 10,000,000 counts a
// second and rate 30, a stamp 166,667 counts after the start gives about 0.5.
float perf_frame_fraction(int64_t stamp) {
    if (clock_state.frequency == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(counter_diff(clock_state.frame_start, stamp)) * clock_state.rate /
                              static_cast<double>(clock_state.frequency));
}

float perf_draw_percent() { return 100.0f * perf_frame_fraction(clock_state.draw_end); }
float perf_present_percent() { return 100.0f * perf_frame_fraction(clock_state.present_end); }

// The millisecond clock returns to 0 after about 49.7 days, so a later reading can be the smaller
// number; the second return handles that case.
uint32_t ms_diff(uint32_t earlier, uint32_t later) {
    if (later >= earlier) return later - earlier;
    return 0xFFFFFFFFu - (earlier - later);
}

// The comparison is strict: equal readings take the second return and give 2^63 - 1, not 0. The
// wait loop of the frame limiter meets this value when there is no counter.
int64_t counter_diff(int64_t earlier, int64_t later) {
    if (later > earlier) return static_cast<int64_t>(static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier));
    return static_cast<int64_t>(static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(later) +
                                static_cast<uint64_t>(earlier));
}

// Each timeBeginPeriod needs a timeEndPeriod with the same value, so the finer timer setting is
// held only around the reading.
uint32_t ms_now_with_period(uint32_t period) {
    timeBeginPeriod(period);
    uint32_t now = timeGetTime();
    timeEndPeriod(period);
    return now;
}

uint32_t ms_now() { return ms_now_with_period(1); }
uint32_t ms_since(uint32_t start) { return ms_diff(start, ms_now()); }
