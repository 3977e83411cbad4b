// Frame limiter: sleeps away the rest of each frame period on the multimedia millisecond
// timer and the performance counter together, and measures the achieved rate. Rates are
// frames a second; every program runs at 30. The L key switches the limiter off and on.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

struct FrameLimiter {
    int enabled;
    TIMECAPS timer_caps;
    uint32_t previous_ms;
    uint32_t current_ms;
    int64_t previous_counter;
    int64_t current_counter;
    uint32_t target_rate;
    float period_us;
    float period_ms;
    int32_t budget_ms;
    float measured_rate;
    uint32_t window_frames;
    uint32_t window_start_ms;
};

// The limiter's record.
FrameLimiter& frame_limiter();
// Start-up, enabled, at rate frames a second (at least 1); the end releases nothing.
void frame_limiter_init(uint32_t rate);
// At the end of every frame: waits until one period has passed since the previous wait
// ended (at once when disabled), and counts the frame into the measured rate.
void frame_limiter_wait();
void frame_limiter_end();
// 1: wait out each period; 0: run as fast as frames go (the rate is measured all the same).
void frame_limiter_set_enabled(int enabled);
int frame_limiter_enabled();
// The rate measured over the last target-rate frames (0 before the first such window,
// reported as 60 when above it) and the target rate; either pointer may be none.
void frame_rate_get(float* measured, int* target);
int frame_rate_target();
// A caller-held stamp: the counter now into it, and the percent of a frame period passed
// since it (0 for none). A stamp of none is ignored.
void perf_stamp(int64_t* stamp);
float perf_percent_since(const int64_t* stamp);
