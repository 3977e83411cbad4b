// Sprite system benchmarks on the 5120 rotated sprites of the pixman peer workload:
// - sprite_frame_cpu: the CPU side of a frame (spawn, update pass, draw-list build and
//   sort, end-of-frame release) without drawing, in microseconds per frame (the "_min"
//   line is the fastest of five repetitions);
// - sprite_frame_5120: the whole frame (spawn, then graphics_frame at 800 x 600 with a
//   32 x 32 soft disc) against pixman compositing the same sprites single-threaded. The
//   two are timed in alternating rounds and the fastest round of each is kept, so a noisy
//   neighbour affects both alike; it prints one summary line and gives counters;
// - record_5120_calls: the same frame's draw pass alone (the quad kind's states, then per
//   sprite its texture, its vertices and DrawIndexedPrimitiveUP into the device's batch),
//   in ns per draw call, at 1, 2, 4 and all threads, with its share of the whole frame;
//   the fastest of five rounds of 20 frames (its target is in bench/targets.cpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/pixman_peer.h"
#include "bench/targets.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/win32/win32.h"
#include "render/graphics.h"
#include "resources/texture_registry.h"
#include "sprites/draw_list.h"
#include "sprites/quad_kind.h"
#include "sprites/quad_sprite.h"
#include "sprites/sprite_pool.h"

namespace {

void spawn_frame(TextureEntry* texture, const std::vector<workloads::Sprite>& layout) {
    for (const workloads::Sprite& p : layout) {
        Sprite* s = sprite_spawn_textured(texture, 0xFFFFFFFFu, static_cast<float>(p.x),
                                          static_cast<float>(p.y), 0.5f, 0.5f, 1.0f, 1.0f, 4);
        if (s != nullptr) sprite_set_angle(s, static_cast<float>(p.angle));
    }
}

void sprite_frame_cpu(benchmark::State& state) {
    sprite_system_init();
    quad_kind_register();
    TextureEntry texture{};
    texture.tex_width = workloads::SPRITE_SIDE;
    texture.tex_height = workloads::SPRITE_SIDE;
    const std::vector<workloads::Sprite> layout = workloads::sprite_layout();
    for (auto _ : state) {
        spawn_frame(&texture, layout);
        sprite_update_all();
        draw_list_build();
        benchmark::DoNotOptimize(draw_list().count);
        sprite_release_transients();
    }
    state.counters["sprites"] = static_cast<double>(layout.size());
    sprite_system_shutdown();
}
// The fastest of five repetitions is the figure least disturbed by the shared machine.
BENCHMARK(sprite_frame_cpu)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly()
    ->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });

TextureEntry* disc_texture() {
    const int side = workloads::SPRITE_SIDE;
    TextureEntry* disc = texture_create(graphics_device(), "disc", side, side, D3DFMT_A8R8G8B8);
    if (disc == nullptr) return nullptr;
    const std::vector<uint32_t> px = workloads::disc_pixels(false);
    D3DLOCKED_RECT locked{};
    if (disc->d3d_texture->LockRect(0, &locked, nullptr, 0) != D3D_OK) return nullptr;
    for (int y = 0; y < side; ++y) {
        std::copy(px.begin() + y * side, px.begin() + (y + 1) * side,
                  reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch));
    }
    disc->d3d_texture->UnlockRect(0);
    return disc;
}

template <typename Body>
double ms_of(Body body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The device needs a live window; its client area is the back buffer's size.
HWND bench_window(int width, int height) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "spritebench";
    RegisterClassExA(&wc);
    return CreateWindowExA(0, "spritebench", "sprites", WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT,
                           width + 2 * GetSystemMetrics(SM_CXDLGFRAME),
                           height + 2 * GetSystemMetrics(SM_CYDLGFRAME) +
                               GetSystemMetrics(SM_CYCAPTION),
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The graphics on an 800 x 600 window with the disc texture, for one benchmark; it is
// skipped when either cannot be made.
struct SpriteScreen {
    HWND window = nullptr;
    TextureEntry* disc = nullptr;
    explicit SpriteScreen(benchmark::State& state) : window(bench_window(800, 600)) {
        if (window == nullptr) {
            state.SkipWithError("no window (SDL_VIDEODRIVER=dummy runs without a display)");
            return;
        }
        graphics_init(window, 800, 600);
        disc = disc_texture();
        if (disc == nullptr) state.SkipWithError("no disc texture");
    }
    ~SpriteScreen() {
        if (window == nullptr) return;
        graphics_shutdown();
        DestroyWindow(window);
    }
};

void sprite_frame_5120(benchmark::State& state) {
    constexpr int ROUNDS = 10;
    const SpriteScreen screen(state);
    TextureEntry* disc = screen.disc;
    if (disc == nullptr) return;
    const std::vector<workloads::Sprite> layout = workloads::sprite_layout();
    pixman_peer::PixmanSprites peer;
    double best_pakro = 1e9;
    double best_pixman = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            best_pakro = std::min(best_pakro, ms_of([&] {
                                      spawn_frame(disc, layout);
                                      graphics_frame();
                                  }));
            best_pixman = std::min(best_pixman, ms_of([&] { peer.frame(); }));
        }
    }
    const double ratio = best_pakro / best_pixman;
    std::printf("sprite_frame_5120: pakro %.2f ms, pixman %.2f ms, ratio %.2f\n", best_pakro,
                best_pixman, ratio);
    target_figure("sprite_frame_5120", ratio);
    state.counters["pakro_ms"] = best_pakro;
    state.counters["pixman_ms"] = best_pixman;
    state.counters["ratio"] = ratio;
}
BENCHMARK(sprite_frame_5120)->Iterations(1)->Unit(benchmark::kMillisecond);

// graphics_frame's steps with the draw pass timed apart; the frame's milliseconds, and the
// pass's in *pass_ms.
double timed_frame(TextureEntry* disc, const std::vector<workloads::Sprite>& layout, double* pass_ms) {
    IDirect3DDevice9* device = graphics_device();
    return ms_of([&] {
        spawn_frame(disc, layout);
        sprite_update_all();
        draw_list_build();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        *pass_ms = ms_of([] { draw_list_render_layers(0, SPRITE_LAYERS - 1); });
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        sprite_release_transients();
    });
}

void record_5120_calls(benchmark::State& state) {
    constexpr int ROUNDS = 5, FRAMES = 20;
    const SpriteScreen screen(state);
    TextureEntry* disc = screen.disc;
    if (disc == nullptr) return;
    const std::vector<workloads::Sprite> layout = workloads::sprite_layout();
    const double calls = static_cast<double>(layout.size());
    const int machine = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    std::vector<int> counts = {1, 2, 4, machine};
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    double one_ns = 0, all_ns = 0;
    for (auto _ : state) {
        for (int threads : counts) {
            d3d9_test_set_threads(threads);
            double pass_ms = 0, best_pass = 1e9, best_frame = 0;
            for (int i = 0; i < 3; ++i) timed_frame(disc, layout, &pass_ms);
            for (int round = 0; round < ROUNDS; ++round) {
                double pass = 0, frame = 0;
                for (int i = 0; i < FRAMES; ++i) {
                    frame += timed_frame(disc, layout, &pass_ms);
                    pass += pass_ms;
                }
                if (pass < best_pass) best_pass = pass, best_frame = frame;
            }
            best_pass /= FRAMES;
            best_frame /= FRAMES;
            const double ns = best_pass * 1e6 / calls;
            std::printf("record_5120_calls with %d thread%s: %.1f ns a call, the pass %.2f ms of a %.2f ms frame (%.0f %%)\n",
                        threads, threads == 1 ? "" : "s", ns, best_pass, best_frame, 100 * best_pass / best_frame);
            if (threads == 1) one_ns = ns;
            all_ns = ns;
        }
    }
    d3d9_test_set_threads(0);
    std::printf("record_5120_calls: %.1f ns a call at one thread, %.1f ns at %d threads\n", one_ns, all_ns, machine);
    target_figure("record_5120_calls", one_ns);
    state.counters["ns_one_thread"] = one_ns;
    state.counters["ns_all_threads"] = all_ns;
}
BENCHMARK(record_5120_calls)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
