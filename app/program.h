// What makes a program its own, given to the framework as one constant record: its name,
// window title and class, the single-instance guard's name, its scene tables, its data
// folder and its own command-line arguments. Any number of programs are built on the one
// framework, each with its description; app_run (app/entry.h) takes it.
//
// A field left none takes the default given beside it. Texts are copied by pointer: the
// description and everything it points to live for the whole run (constant data).
#pragma once

#include <cstdint>
#include <string>

#include "scenes/scene_runner.h"

// The program's own arguments: what is left of the command line once the framework has
// taken its options (the automation options and --help, app/options.h), in their order.
// Called once, before start-up, from the folder the program was started in (make paths
// absolute there: app/paths.h). 1 to go on; 0 ends the program with exit code 2 and the
// message in error.
using ProgramArgsFn = int (*)(int32_t count, const char* const* args, std::string* error);

// Every field starts as none, so a description names only what it gives (designated
// initializers, in this order).
struct ProgramDesc {
    const char* name = nullptr;          // in messages and the usage line; default "pakro"
    const char* title = nullptr;         // window title, Shift-JIS; default the name
    const char* window_class = nullptr;  // window class name, ASCII; default "pakro"
    // The single-instance guard: a copy started while another program of the same guard
    // name runs ends at once with exit code 0. None: any number of copies run.
    const char* guard_name = nullptr;
    // The runner's two tables (scenes/scene_runner.h): the top level runs scene_table;
    // an entry of launcher_init, launcher_update and launcher_exit there runs
    // launcher_table, where Up and Down choose while nothing runs. Counts in entries.
    const SceneEntry* scene_table = nullptr;
    int32_t scene_count = 0;
    const SceneEntry* launcher_table = nullptr;
    int32_t launcher_count = 0;
    // Where the program's data lies, relative to its executable's folder, ending in '\'.
    // Texture packs are read from its texture\ folder. Default "data\".
    const char* data_folder = nullptr;
    ProgramArgsFn args = nullptr;  // none: the program takes no arguments of its own
    // What --help prints before the framework's options: the usage line and the program's
    // own arguments. None: "usage: NAME [OPTION]...".
    const char* usage = nullptr;
};

// Makes the description the running program's, with defaults for the fields left none.
void program_use(const ProgramDesc& program);
// The running program's description; before program_use, the defaults alone.
const ProgramDesc& program_desc();
