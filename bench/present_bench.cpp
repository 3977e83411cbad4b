// What a frame costs beyond drawing, at 1920 x 1080 on SDL's dummy driver:
//   present_1920x1080: pakro <ms> ms      the device's Present into a real SDL window
//                                         (median of 300, after a cleared frame)
//   real_frame_1920x1080: pakro <ms> ms   the real program's loop with the limiter off,
//                                         Present included: the difference of a run of 2
//                                         frames and one of a whole cycle more, per frame
//                                         (the fastest of three pairs)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/window.h"
#include "bench/program.h"
#include "bench/targets.h"
#include "render/graphics.h"
#include "scenes/showcase.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void present_1920x1080(benchmark::State& state) {
    constexpr int PRESENTS = 300;
    screen_size_set(1920, 1080);
    window_create(nullptr, window_proc);
    graphics_init(window_slot(0).window, 1920, 1080);
    IDirect3DDevice9* device = graphics_device();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1, 0);
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < PRESENTS; ++i) {
            const auto start = std::chrono::steady_clock::now();
            HRESULT r = device->Present(nullptr, nullptr, nullptr, nullptr);
            ms.push_back(ms_since(start));
            if (FAILED(r)) state.SkipWithError("Present failed");
        }
    }
    graphics_shutdown();
    DestroyWindow(window_slot(0).window);
    window_clear_handle(0);
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("present_1920x1080: pakro %.3f ms\n", median);
    target_figure("present_1920x1080", median);
    state.counters["median_ms"] = median;
}
BENCHMARK(present_1920x1080)->Iterations(1)->Unit(benchmark::kMillisecond);

void real_frame_1920x1080(benchmark::State& state) {
    program::Folder folder(1920, 1080);
    constexpr int SHORT = 2, LONG = SHORT + SHOWCASE_CYCLE_FRAMES;
    auto run_ms = [&](int frames) {
        const program::Run r = program::run(folder, {"--frames", std::to_string(frames), "--no-frame-limit"});
        return r.ok ? r.wall_ms : -1;
    };
    double best = 1e9;
    for (auto _ : state) {
        for (int pair = 0; pair < 3; ++pair) {
            const double short_ms = run_ms(SHORT);
            const double long_ms = run_ms(LONG);
            if (short_ms < 0 || long_ms < 0) {
                state.SkipWithError("the program did not run to its end");
                break;
            }
            best = std::min(best, (long_ms - short_ms) / SHOWCASE_CYCLE_FRAMES);
        }
    }
    if (best < 1e9) {
        std::printf("real_frame_1920x1080: pakro %.2f ms\n", best);
        target_figure("real_frame_1920x1080", best);
    }
    state.counters["frame_ms"] = best;
}
BENCHMARK(real_frame_1920x1080)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
