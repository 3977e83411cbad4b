#include "app/perf_clock.h"

PerfClock& perf_clock() { static PerfClock instance{}; return instance; }
void perf_clock_init(int32_t) {}
void perf_clock_end() {}
int64_t perf_counter_now() { return 0; }
int64_t perf_frequency() { return 0; }
void perf_mark_frame_start() {}
void perf_mark_draw_end() {}
void perf_mark_present_end() {}
float perf_frame_fraction(int64_t) { return 0; }
float perf_draw_percent() { return 0; }
float perf_present_percent() { return 0; }
uint32_t ms_diff(uint32_t, uint32_t) { return 0; }
int64_t counter_diff(int64_t, int64_t) { return 0; }
uint32_t ms_now_with_period(uint32_t) { return 0; }
uint32_t ms_now() { return 0; }
uint32_t ms_since(uint32_t) { return 0; }
