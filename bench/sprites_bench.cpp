// Sprite system benchmarks: a frame of 5120 spawned quad sprites on the CPU side only
// (spawn, update pass, draw-list build and sort, end-of-frame release).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "resources/texture_registry.h"
#include "sprites/draw_list.h"
#include "sprites/quad_kind.h"
#include "sprites/quad_sprite.h"
#include "sprites/sprite_pool.h"

namespace {

struct SpritePlacement {
    float x, y, angle;
};

std::vector<SpritePlacement> placements(int count, int width, int height) {
    std::vector<SpritePlacement> out;
    uint32_t seed = 0x2545F491u;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int k = 0; k < count; ++k) {
        float x = static_cast<float>(next() % static_cast<uint32_t>(width));
        float y = static_cast<float>(next() % static_cast<uint32_t>(height));
        float angle = static_cast<float>(next() % 6283u) / 1000.0f;
        out.push_back({x, y, angle});
    }
    return out;
}

void spawn_frame(TextureEntry* texture, const std::vector<SpritePlacement>& at) {
    for (const SpritePlacement& p : at) {
        Sprite* s = sprite_spawn_textured(texture, 0xFFFFFFFFu, p.x, p.y, 0.5f, 0.5f, 1.0f,
                                          1.0f, 4);
        if (s != nullptr) sprite_set_angle(s, p.angle);
    }
}

void sprite_frame_cpu(benchmark::State& state) {
    sprite_system_init();
    quad_kind_register();
    TextureEntry texture{};
    texture.tex_width = 32;
    texture.tex_height = 32;
    const std::vector<SpritePlacement> at = placements(SPRITE_MAX, 800, 600);
    for (auto _ : state) {
        spawn_frame(&texture, at);
        sprite_update_all();
        draw_list_build();
        benchmark::DoNotOptimize(draw_list().count);
        sprite_release_transients();
    }
    state.counters["sprites"] = SPRITE_MAX;
    sprite_system_shutdown();
}
BENCHMARK(sprite_frame_cpu)->Unit(benchmark::kMicrosecond);

}  // namespace
