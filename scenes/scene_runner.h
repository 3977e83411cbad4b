// The two-level scene runner: the top level runs scene_table (the launcher), and the
// launcher runs launcher_table (the showcase) in the work area 12 bytes further on.
// Both levels are the same two-state machine (choosing, running), scene_machine_step.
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

#define SCENE_CHOOSING 0
#define SCENE_RUNNING 1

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

// What one step of the machine did.
enum SceneStepResult : int32_t {
    SCENE_STEP_IDLE,      // choosing, and the chosen entry cannot run
    SCENE_STEP_ENTERED,   // the chosen entry's init ran
    SCENE_STEP_UPDATED,   // the running scene's update ran and it goes on
    SCENE_STEP_FINISHED,  // the update reported the end; its exit ran
};

// One step over a table of count entries: moves the choice with Down and Up while
// choosing, enters, updates, or leaves the scene. The caller adds its own reaction.
SceneStepResult scene_machine_step(SceneRunner* runner, const SceneEntry* table, int32_t count,
                                   uint8_t* work, int32_t size);
// Runs the chosen entry's extra hook while a run is active.
void scene_machine_extra(const SceneRunner* runner, const SceneEntry* table, uint8_t* work,
                         int32_t size);

// The state of both levels, and the top-level work area.
SceneRunner& scene_runner_top();
SceneRunner& scene_runner_launcher();
uint8_t* scene_work_area();

// Lets tests run the two levels over their own tables; none restores the built-in ones.
void scene_runner_use_tables(const SceneEntry* top, int32_t top_count,
                             const SceneEntry* launcher, int32_t launcher_count);
