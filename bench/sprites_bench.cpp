// Sprite system benchmarks on the 5120 rotated sprites of the pixman peer workload:
// - sprite_frame_cpu: the CPU side of a frame (spawn, update pass, draw-list build and
//   sort, end-of-frame release) without drawing, in microseconds per frame (the "_min"
//   line is the fastest of five repetitions);
// - sprite_frame_5120: the whole frame (spawn, then graphics_frame at 800 x 600 with a
//   32 x 32 soft disc) against pixman compositing the same sprites single-threaded. The
//   two are timed in alternating rounds and the fastest round of each is kept, so a noisy
//   neighbour affects both alike; it prints one summary line and gives counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/pixman_peer.h"
#include "bench/targets.h"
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

void sprite_frame_5120(benchmark::State& state) {
    constexpr int ROUNDS = 10;
    HWND window = bench_window(800, 600);
    if (window == nullptr) {
        state.SkipWithError("no window (SDL_VIDEODRIVER=dummy runs without a display)");
        return;
    }
    graphics_init(window, 800, 600);
    TextureEntry* disc = disc_texture();
    if (disc == nullptr) {
        graphics_shutdown();
        DestroyWindow(window);
        state.SkipWithError("no disc texture");
        return;
    }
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
    graphics_shutdown();
    DestroyWindow(window);
    const double ratio = best_pakro / best_pixman;
    std::printf("sprite_frame_5120: pakro %.2f ms, pixman %.2f ms, ratio %.2f\n", best_pakro,
                best_pixman, ratio);
    target_figure("sprite_frame_5120", ratio);
    state.counters["pakro_ms"] = best_pakro;
    state.counters["pixman_ms"] = best_pixman;
    state.counters["ratio"] = ratio;
}
BENCHMARK(sprite_frame_5120)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
