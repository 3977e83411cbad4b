// The real program paced at 30 frames per second: the built executable as a child process
// (SDL's dummy driver unless SDL_VIDEODRIVER says otherwise), 300 frames (10 s) with the
// frame limiter on, at 800 x 600 and 1920 x 1080:
//   paced_cpu_<W>x<H>: <share> % of one core (<cpu> s in <wall> s), p99 frame period <ms> ms,
//                      measured rate <low> to <high> fps
// The share is the child's user and system time, all its threads, from its rusage, over
// its wall time; start-up is in it (about 0.07 s of processor time, under one point). The
// frame figures are the program's own --frame-report, from frame 31 on.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/program.h"
#include "bench/targets.h"

namespace {

void paced_cpu(benchmark::State& state, int width, int height) {
    const std::string line = "paced_cpu_" + std::to_string(width) + "x" + std::to_string(height);
    program::Folder folder(width, height);
    program::Run r;
    for (auto _ : state) r = program::run(folder, {"--frames", "300", "--frame-report"});
    unsigned frames = 0;
    float low = 0, high = 0, median = 0, p99 = 0, longest = 0;
    int from = 0;
    if (!r.ok || std::sscanf(r.out.c_str(),
                             "frames %u, measured rate %f to %f fps, frame period median %f ms, p99 %f ms, "
                             "longest %f ms (from frame %d on)",
                             &frames, &low, &high, &median, &p99, &longest, &from) != 7) {
        state.SkipWithError("the program did not run to its end with its frame report");
        return;
    }
    const double share = 100.0 * r.cpu_s / (r.wall_ms / 1e3);
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    std::printf("%s: %.1f %% of one core (%.2f s in %.2f s), p99 frame period %.2f ms, measured rate %.2f to "
                "%.2f fps (%s driver)\n",
                line.c_str(), share, r.cpu_s, r.wall_ms / 1e3, p99, low, high, driver != nullptr ? driver : "default");
    target_figure(line.c_str(), share);
    target_figure((line + " p99").c_str(), p99);
    target_figure((line + " rate").c_str(), low);
    target_figure((line + " rate max").c_str(), high);
    state.counters["cpu_percent"] = share;
    state.counters["p99_ms"] = p99;
    state.counters["median_ms"] = median;
    state.counters["longest_ms"] = longest;
    state.counters["rate_low"] = low;
    state.counters["rate_high"] = high;
}

}  // namespace

BENCHMARK_CAPTURE(paced_cpu, 800x600, 800, 600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(paced_cpu, 1920x1080, 1920, 1080)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
