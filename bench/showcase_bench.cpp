// Frame cost of the showcase on the software device: one frame is the scene runner's
// step and the graphics frame (sprite update, draw list, clear, layers, text, present,
// release), timed over one whole cycle of 822 frames after the two entry frames. The
// counters give the median and the 99th percentile in milliseconds. The showcase reads
// data/ beside this executable (linked there by the build).
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/window.h"
#include "bench/targets.h"
#include "render/graphics.h"
#include "scenes/scene_runner.h"
#include "scenes/showcase.h"

namespace {

void BM_ShowcaseFrame(benchmark::State& state) {
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    screen_size_set(width, height);
    window_create(nullptr, window_proc);
    graphics_init(window_slot(0).window, width, height);
    scene_runner_init();
    for (int entry_frames = 0; entry_frames < 2; ++entry_frames) {
        scene_runner_step();
        graphics_frame();
    }
    std::vector<double> frame_ms;
    frame_ms.reserve(SHOWCASE_CYCLE_FRAMES);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene_runner_step();
        graphics_frame();
        const auto end = std::chrono::steady_clock::now();
        frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    graphics_shutdown();
    DestroyWindow(window_slot(0).window);
    window_clear_handle(0);
    std::sort(frame_ms.begin(), frame_ms.end());
    state.counters["median_ms"] = frame_ms[frame_ms.size() / 2];
    target_figure(("BM_ShowcaseFrame/" + std::to_string(width) + "/" + std::to_string(height)).c_str(),
                  frame_ms[frame_ms.size() / 2]);
    state.counters["p99_ms"] = frame_ms[frame_ms.size() * 99 / 100];
    state.counters["max_ms"] = frame_ms.back();
}

BENCHMARK(BM_ShowcaseFrame)
    ->Args({800, 600})
    ->Args({1920, 1080})
    ->Iterations(SHOWCASE_CYCLE_FRAMES)
    ->Unit(benchmark::kMillisecond);

}  // namespace
