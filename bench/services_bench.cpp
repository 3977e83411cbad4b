// The framework services side by side with their peers in the same run:
// - semaphore_uncontended: one wait and one release of an uncontended semaphore, against a
//   POSIX sem_wait and sem_post pair; the two are timed in alternating batches and the
//   fastest batch of each is kept, so a noisy neighbour affects both alike;
// - table_sin: table lookups against std::sin on the same angles.
// Each prints one summary line and gives its figures as counters.
#include <semaphore.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/targets.h"
#include "util/angle_table.h"
#include "util/shared_semaphore.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Body>
double batch_ns_per_op(int ops, Body body) {
    const auto start = Clock::now();
    for (int i = 0; i < ops; ++i) body();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / ops;
}

void BM_SemaphoreUncontended(benchmark::State& state) {
    constexpr int BATCH = 200000;
    constexpr int BATCHES = 15;
    SharedSemaphore* pakro = shared_semaphore_create(1, 1, nullptr);
    sem_t posix;
    sem_init(&posix, 0, 1);
    double best_pakro = 1e9;
    double best_posix = 1e9;
    for (auto _ : state) {
        for (int b = 0; b < BATCHES; ++b) {
            best_pakro = std::min(best_pakro, batch_ns_per_op(BATCH, [&] {
                                      shared_semaphore_wait(pakro, INFINITE);
                                      shared_semaphore_release(pakro, 1, nullptr);
                                  }));
            best_posix = std::min(best_posix, batch_ns_per_op(BATCH, [&] {
                                      sem_wait(&posix);
                                      sem_post(&posix);
                                  }));
        }
    }
    sem_destroy(&posix);
    shared_semaphore_close(pakro);
    const double ratio = best_pakro / best_posix;
    std::printf("semaphore_uncontended: pakro %.1f ns, posix %.1f ns, ratio %.2f\n", best_pakro,
                best_posix, ratio);
    target_figure("semaphore_uncontended", ratio);
    state.counters["pakro_ns"] = best_pakro;
    state.counters["posix_ns"] = best_posix;
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_SemaphoreUncontended)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TableSin(benchmark::State& state) {
    constexpr int ANGLES = 4096;
    constexpr int ROUNDS = 2000;
    std::vector<float> angles(ANGLES);
    uint32_t seed = 0x9E3779B9u;
    for (float& a : angles) {
        seed = seed * 1664525u + 1013904223u;
        a = static_cast<float>(seed >> 8) / 16777216.0f * 200.0f - 100.0f;  // -100 to 100 radians
    }
    std::vector<float> out(ANGLES);
    double best_table = 1e9;
    double best_std = 1e9;
    for (auto _ : state) {
        for (int r = 0; r < 5; ++r) {
            best_table = std::min(best_table, batch_ns_per_op(ROUNDS, [&] {
                                      for (int i = 0; i < ANGLES; ++i) out[i] = table_sin(angles[i]);
                                      benchmark::ClobberMemory();
                                  }) / ANGLES);
            best_std = std::min(best_std, batch_ns_per_op(ROUNDS, [&] {
                                    for (int i = 0; i < ANGLES; ++i) out[i] = std::sin(angles[i]);
                                    benchmark::ClobberMemory();
                                }) / ANGLES);
        }
    }
    benchmark::DoNotOptimize(out.data());
    std::printf("table_sin: %.0f million lookups/s, std::sin %.0f million/s, speed-up %.2f\n",
                1e3 / best_table, 1e3 / best_std, best_std / best_table);
    state.counters["table_per_s"] = 1e9 / best_table;
    state.counters["std_sin_per_s"] = 1e9 / best_std;
    state.counters["speedup"] = best_std / best_table;
}
BENCHMARK(BM_TableSin)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
