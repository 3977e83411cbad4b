// Frame limiter: sleeps away the rest of each frame period on the multimedia millisecond
// timer and the performance counter together, and measures the achieved rate.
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

FrameLimiter& frame_limiter();
void frame_limiter_init(uint32_t rate);
void frame_limiter_wait();
void frame_limiter_end();
void frame_limiter_set_enabled(int enabled);
int frame_limiter_enabled();
void frame_rate_get(float* measured, int* target);
int frame_rate_target();
void perf_stamp(int64_t* stamp);
float perf_percent_since(const int64_t* stamp);
