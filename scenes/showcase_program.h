// The showcase as a program of the framework: its description (title "ぬぽかるみー", window
// class pakrowin, guard "TinselOrbitEval", data\ beside the executable), its two scene
// tables (the launcher, then the showcase) and its own arguments, --picture FILE and
// --material FILE, which show the user's picture or material in place of the sample data.
#pragma once

#include "app/program.h"
#include "scenes/scene_runner.h"

extern const SceneEntry scene_table[];
extern const SceneEntry launcher_table[];
extern const ProgramDesc SHOWCASE_PROGRAM;

// The showcase's own arguments (ProgramArgsFn): each path is made absolute and asked for
// as the user's picture or material (app/user_images.h).
int showcase_args(int32_t count, const char* const* args, std::string* error);
