// The real main loop on the real clocks for 300 frames, with the frame limiter on (30
// frames per second) and off: start-up, loop turns and shutdown as the program runs them.
// Reports the achieved rate, the mean, 99th-percentile and longest interval between frame
// starts, and the CPU time of the process per frame (the limiter passes the last
// milliseconds of every period in Sleep(0)s). The single-instance lock goes to a private folder;
// SDL's dummy video driver is used unless another is asked for.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/perf_clock.h"
#include "platform/win32/win32.h"
#include "scenes/showcase_program.h"

#define PACING_FRAMES 300

static double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

static void BM_MainLoop(benchmark::State& state) {
    static char runtime[] = "/tmp/pakro-bench-XXXXXX";
    if (runtime[sizeof runtime - 2] == 'X' && mkdtemp(runtime) == nullptr) {
        state.SkipWithError("no private runtime folder");
        return;
    }
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    setenv("SDL_VIDEODRIVER", "dummy", 0);  // headless unless a driver is asked for
    std::vector<double> intervals_ms;
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        AppOptions options{};
        options.no_frame_limit = state.range(0) == 0 ? 1 : 0;
        if (!app_startup(GetModuleHandleA(nullptr), SHOWCASE_PROGRAM, options)) {
            state.SkipWithError("another copy holds the single-instance guard");
            return;
        }
        intervals_ms.clear();
        double frequency = static_cast<double>(perf_frequency());
        int64_t first = 0;
        int64_t previous = 0;
        int frames = 0;
        double cpu_start = cpu_seconds();
        while (frames <= PACING_FRAMES && app_loop_turn()) {
            int64_t start = perf_clock().frame_start;
            if (start == previous) continue;  // that turn dispatched a message
            if (frames == 0) first = start;
            if (frames > 0) intervals_ms.push_back(static_cast<double>(start - previous) * 1000.0 / frequency);
            previous = start;
            ++frames;
        }
        cpu = cpu_seconds() - cpu_start;
        wall = static_cast<double>(previous - first) / frequency;
        // Shutdown releases the guard but, as the program ends there, leaves its handle
        // open; close it so that the next run can start.
        HANDLE guard = app_state().guard;
        app_shutdown();
        CloseHandle(guard);
    }
    if (intervals_ms.empty()) {
        state.SkipWithError("the loop ended before its second frame");
        return;
    }
    std::vector<double> sorted = intervals_ms;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0;
    for (double v : intervals_ms) mean += v;
    mean /= static_cast<double>(intervals_ms.size());
    state.counters["fps"] = static_cast<double>(intervals_ms.size()) / wall;
    state.counters["mean_ms"] = mean;
    state.counters["p99_ms"] = sorted[sorted.size() * 99 / 100];
    state.counters["max_ms"] = sorted.back();
    state.counters["cpu_ms_per_frame"] = cpu * 1e3 / PACING_FRAMES;
}
BENCHMARK(BM_MainLoop)->ArgName("limiter")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
