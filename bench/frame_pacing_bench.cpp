// Frame pacing on the real clocks: 300 frames of the main loop's poll and the frame
// limiter at 30 frames per second, on and off. Reports the achieved rate, the mean and
// 99th-percentile interval between frame ends, and the CPU time the process spent per
// frame (the limiter yields in a loop for the last few milliseconds of every period).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "app/frame_limiter.h"
#include "app/perf_clock.h"
#include "platform/win32/win32.h"

#define PACING_FRAMES 300

static double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

static void BM_FramePacing(benchmark::State& state) {
    const bool limited = state.range(0) != 0;
    std::vector<double> intervals_ms;
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        intervals_ms.clear();
        perf_clock_init(30);
        frame_limiter_init(30);
        frame_limiter_set_enabled(limited ? 1 : 0);
        double cpu_start = cpu_seconds();
        int64_t start = perf_counter_now();
        int64_t previous = start;
        MSG msg;
        for (int frame = 0; frame < PACING_FRAMES; ++frame) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            frame_limiter_wait();
            int64_t now = perf_counter_now();
            intervals_ms.push_back(static_cast<double>(now - previous) * 1000.0 / static_cast<double>(perf_frequency()));
            previous = now;
        }
        wall = static_cast<double>(previous - start) / static_cast<double>(perf_frequency());
        cpu = cpu_seconds() - cpu_start;
    }
    std::vector<double> sorted = intervals_ms;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0;
    for (double v : intervals_ms) mean += v;
    mean /= static_cast<double>(intervals_ms.size());
    state.counters["fps"] = PACING_FRAMES / wall;
    state.counters["mean_ms"] = mean;
    state.counters["p99_ms"] = sorted[sorted.size() * 99 / 100];
    state.counters["max_ms"] = sorted.back();
    state.counters["cpu_us_per_frame"] = cpu * 1e6 / PACING_FRAMES;
}
BENCHMARK(BM_FramePacing)->ArgName("limiter")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
