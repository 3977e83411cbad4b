// The two-level scene runner: the top level runs scene_table (the launcher), and the
// launcher runs launcher_table (the showcase) in the work area 12 bytes further on.
#pragma once

#include <cstdint>

#define SCENE_WORK_SIZE 65536

using SceneInitFn = void (*)(uint8_t* work, int32_t size);
using SceneUpdateFn = int32_t (*)(uint8_t* work, int32_t size);

struct SceneEntry {
    const char* label;
    SceneInitFn init;
    SceneUpdateFn update;
    SceneInitFn exit;
    SceneInitFn extra;
};

struct SceneRunner {
    int32_t state;
    int32_t selected;
    int32_t active;
};

extern const SceneEntry scene_table[];
extern const SceneEntry launcher_table[];

void scene_runner_init();
void scene_runner_step();
void scene_runner_extra();
void scene_runner_shutdown();

void launcher_init(uint8_t* work, int32_t size);
int32_t launcher_update(uint8_t* work, int32_t size);
void launcher_exit(uint8_t* work, int32_t size);
void launcher_extra(uint8_t* work, int32_t size);
