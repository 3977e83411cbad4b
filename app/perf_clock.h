// The high-resolution clock: three stamps per frame (frame start, draw end, present
// end), their share of a frame period, and the wrapping time differences. Counter readings
// are QueryPerformanceCounter counts (perf_frequency a second); milliseconds are timeGetTime
// values, which wrap every 2^32 ms.
#pragma once

#include <cstdint>

struct PerfClock {
    int32_t rate;
    int ready;
    int available;
    int64_t frequency;
    int64_t frame_start;
    int64_t draw_end;
    int64_t present_end;
};

// The clock's record.
PerfClock& perf_clock();
// Start-up with the frame rate the percentages refer to (30); the end releases nothing.
void perf_clock_init(int32_t rate);
void perf_clock_end();
// The counter now, and its counts a second; both 0 when the machine has no counter.
int64_t perf_counter_now();
int64_t perf_frequency();
// The frame's stamps: its start (first thing of a frame), the end of drawing (after
// EndScene) and the end of present.
void perf_mark_frame_start();
void perf_mark_draw_end();
void perf_mark_present_end();
// The time from this frame's start to the stamp, in frame periods (1.0: one period).
float perf_frame_fraction(int64_t stamp);
// Drawing and present end as percentages of a frame period from the frame's start.
float perf_draw_percent();
float perf_present_percent();

// later - earlier, in ms or counts, across a wrap; a wrapped ms difference is one short,
// and equal counter readings give 2^63 - 1.
uint32_t ms_diff(uint32_t earlier, uint32_t later);
int64_t counter_diff(int64_t earlier, int64_t later);
// timeGetTime read with the timer period raised to period ms around the call.
uint32_t ms_now_with_period(uint32_t period);
uint32_t ms_now();  // the same with a period of 1 ms
uint32_t ms_since(uint32_t start);  // ms from start to now
