// The frame limiter. Each wait measures from the end of the previous wait: it sleeps in
// whole milliseconds up to 3 ms short of the millisecond budget, then yields in a loop
// until the counter says the period has passed or the millisecond clock passes the
// budget; a frame that is already late yields once. The measuring window restarts every
// target-rate frames whether or not the limiter is enabled. No allocation.
#include "app/frame_limiter.h"

#include <cstring>

#include "app/perf_clock.h"
#include "platform/win32/win32.h"

#define MEASURED_RATE_CAP 60.0f

static FrameLimiter limiter;

FrameLimiter& frame_limiter() { return limiter; }

void frame_limiter_init(uint32_t rate) {
    std::memset(&limiter, 0, sizeof limiter);
    timeGetDevCaps(&limiter.timer_caps, sizeof limiter.timer_caps);
    limiter.previous_ms = ms_now_with_period(limiter.timer_caps.wPeriodMin);
    limiter.current_ms = limiter.previous_ms;
    limiter.window_start_ms = limiter.previous_ms;
    limiter.previous_counter = perf_counter_now();
    limiter.current_counter = limiter.previous_counter;
    limiter.target_rate = rate;
    limiter.period_us = 1000000.0f / static_cast<float>(rate);
    limiter.period_ms = 1000.0f / static_cast<float>(rate);
    limiter.budget_ms = static_cast<int32_t>(limiter.period_ms - 0.5f);
    limiter.enabled = 1;
}

static void sleep_at_1ms(DWORD milliseconds) {
    timeBeginPeriod(1);
    Sleep(milliseconds);
    timeEndPeriod(1);
}

void frame_limiter_wait() {
    bool first = true;
    for (;;) {
        limiter.current_counter = perf_counter_now();
        limiter.current_ms = ms_now_with_period(limiter.timer_caps.wPeriodMin);
        if (!limiter.enabled) break;
        uint32_t elapsed_ms = ms_diff(limiter.previous_ms, limiter.current_ms);
        int64_t elapsed_counts = counter_diff(limiter.previous_counter, limiter.current_counter);
        // The product wraps in 64 bits (with no counter, 2^63 - 1 becomes -1,000,000).
        int64_t scaled = static_cast<int64_t>(static_cast<uint64_t>(elapsed_counts) * 1000000u);
        bool period_reached = static_cast<double>(scaled) >=
                              static_cast<double>(perf_frequency()) * static_cast<double>(limiter.period_us);
        if (period_reached || elapsed_ms > static_cast<uint32_t>(limiter.budget_ms)) {
            if (first) sleep_at_1ms(0);
            break;
        }
        first = false;
        int32_t sleep_ms = limiter.budget_ms - static_cast<int32_t>(elapsed_ms) - 3;
        sleep_at_1ms(sleep_ms > 0 ? static_cast<DWORD>(sleep_ms) : 0);
    }
    if (++limiter.window_frames >= limiter.target_rate) {
        uint32_t d = ms_diff(limiter.window_start_ms, limiter.current_ms);
        if (d != 0) limiter.measured_rate = static_cast<float>(limiter.window_frames) * 1000.0f / static_cast<float>(d);
        limiter.window_start_ms = limiter.current_ms;
        limiter.window_frames = 0;
    }
    limiter.previous_ms = limiter.current_ms;
    limiter.previous_counter = limiter.current_counter;
}

void frame_limiter_end() {}
void frame_limiter_set_enabled(int enabled) { limiter.enabled = enabled; }
int frame_limiter_enabled() { return limiter.enabled; }

void frame_rate_get(float* measured, int* target) {
    if (measured != nullptr) {
        *measured = limiter.measured_rate > MEASURED_RATE_CAP ? MEASURED_RATE_CAP : limiter.measured_rate;
    }
    if (target != nullptr) *target = static_cast<int>(limiter.target_rate);
}

int frame_rate_target() { return static_cast<int>(limiter.target_rate); }

void perf_stamp(int64_t* stamp) {
    if (stamp != nullptr) *stamp = perf_counter_now();
}

float perf_percent_since(const int64_t* stamp) {
    if (stamp == nullptr) return 0.0f;
    double period_counts = static_cast<double>(perf_frequency()) * static_cast<double>(limiter.period_us) / 1000.0;
    if (period_counts == 0.0) return 0.0f;
    int64_t d = counter_diff(*stamp, perf_counter_now());
    int64_t scaled = static_cast<int64_t>(static_cast<uint64_t>(d) * 100000u);
    return static_cast<float>(static_cast<double>(scaled) / period_counts);
}
