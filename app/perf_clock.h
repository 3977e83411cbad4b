// The high-resolution clock: three stamps per frame (frame start, draw end, present
// end), their share of a frame period, and the wrapping time differences.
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

PerfClock& perf_clock();
void perf_clock_init(int32_t rate);
void perf_clock_end();
int64_t perf_counter_now();
int64_t perf_frequency();
void perf_mark_frame_start();
void perf_mark_draw_end();
void perf_mark_present_end();
float perf_frame_fraction(int64_t stamp);
float perf_draw_percent();
float perf_present_percent();

uint32_t ms_diff(uint32_t earlier, uint32_t later);
int64_t counter_diff(int64_t earlier, int64_t later);
uint32_t ms_now_with_period(uint32_t period);
uint32_t ms_now();
uint32_t ms_since(uint32_t start);
