// The two-level scene runner: the top level runs the program's scene table (usually one
// entry, the launcher), and the launcher runs the program's launcher table in the work
// area SCENE_RUNNER_ROOM bytes further on. Both levels are the same two-state machine (choosing,
// running), scene_machine_step: while choosing, Down and Up move the choice (clamped to
// the table) and the chosen entry is entered; a running scene is updated once a frame
// until its update returns nonzero. Escape, while the launcher has nothing to run, ends
// the launcher's own run. A scene keeps all of its state in the work area it is handed.
#pragma once

#include <cstdint>

#define SCENE_WORK_SIZE 65536  // bytes of the top-level work area
// Where the work areas start: both are aligned to SCENE_AREA_ALIGN bytes, and a launcher
// entry gets the area past the room of a runner, SCENE_RUNNER_ROOM bytes fewer.
#define SCENE_AREA_ALIGN 16
#define SCENE_RUNNER_ROOM 16

// Each callback gets the work area and its size in bytes; a scene's init must set up its
// whole record there (the area is zeroed only once, at start-up).
using SceneInitFn = void (*)(uint8_t* work, int32_t size);
using SceneUpdateFn = int32_t (*)(uint8_t* work, int32_t size);

struct SceneEntry {
    const char* label;     // never displayed by the framework
    SceneInitFn init;      // enters the scene
    SceneUpdateFn update;  // one frame; nonzero when the scene has finished
    SceneInitFn exit;      // leaves it after a finishing update; may be none
    SceneInitFn extra;     // an additional hook while it runs; may be none
};

struct SceneRunner {
    int32_t state;     // SCENE_CHOOSING or SCENE_RUNNING
    int32_t selected;  // the chosen entry's index
    int32_t active;    // 1 from an update's call until an update reports the end
};

#define SCENE_CHOOSING 0
#define SCENE_RUNNING 1

// The tables the two levels run, as the program's description gives them (app_startup
// sets them before scene_runner_init); counts in entries, none for a level with no table.
void scene_runner_set_tables(const SceneEntry* top, int32_t top_count, const SceneEntry* launcher,
                             int32_t launcher_count);
// Zeroes the top-level runner and work area and resets the sprite system (start-up).
void scene_runner_init();
// One frame of the top level: chooses and enters, updates, or leaves its scene; a scene
// that finishes is left with a sprite system reset, and entered again next frame.
void scene_runner_step();
// The active top-level scene's extra hook, if it has one.
void scene_runner_extra();
// Does nothing: no scene's exit runs when the program ends.
void scene_runner_shutdown();

// The launcher entry's callbacks, for a program's top-level table: init starts choosing at
// the first entry; update steps the launcher table's machine in the area SCENE_RUNNER_ROOM
// bytes on, and returns 1 (ending the entry) only for Escape while nothing can run; exit
// does nothing; extra runs the chosen scene's extra hook while it runs.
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
