// A picture dropped on the window: the time from the drop to the end of the first frame
// drawn with it, that is the drop's message taken and dispatched (the window procedure
// records the request), then one frame (the scene step, which test-loads the file and
// puts it in place of the picture, and the graphics frame). Files: the sample picture and
// a 4000 x 3000 JPEG. The drop starts the cycle again, so by the cycle's own timing the
// picture shows 289 frames later. The showcase reads data/ beside this executable.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/window.h"
#include "bench/bench_images.h"
#include "platform/win32/win32_test.h"
#include "render/graphics.h"
#include "resources/texture_registry.h"
#include "scenes/scene_runner.h"

namespace {

void run_frame() {
    scene_runner_step();
    graphics_frame();
}

void drop_to_frame(benchmark::State& state, bool large) {
    const std::string path = large ? bench_images::files().jpeg : PAKRO_SOURCE_DIR "/data/picture/sampledata.jpg";
    const char* texture_name = large ? "picture" : "sampledata";
    const int32_t width = large ? 4000 : 0;
    screen_size_set(800, 600);
    window_create(nullptr, window_proc);
    window_enable(0);
    graphics_init(window_slot(0).window, 800, 600);
    scene_runner_init();
    for (int frame = 0; frame < 3; ++frame) run_frame();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!win32_test_drop_files(window_slot(0).window, {path})) {
            state.SkipWithError("the drop was not posted");
            break;
        }
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        run_frame();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        const TextureEntry* shown = texture_find(texture_name);
        if (shown == nullptr || (width != 0 && shown->image_width != width)) {
            state.SkipWithError("the dropped picture is not in place");
            break;
        }
    }
    scene_runner_shutdown();
    graphics_shutdown();
    DestroyWindow(window_slot(0).window);
    window_clear_handle(0);
    // The window's end posts WM_QUIT; take it, so the benchmarks after this one start on an
    // empty queue.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}

}  // namespace

BENCHMARK_CAPTURE(drop_to_frame, sample_picture, false)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(drop_to_frame, jpeg_4000x3000, true)->Iterations(10)->Unit(benchmark::kMillisecond);
