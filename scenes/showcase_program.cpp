// The showcase's description, tables and arguments.
#include "scenes/showcase_program.h"

#include <iterator>

#include "app/options.h"
#include "app/user_images.h"
#include "scenes/showcase.h"

// "ぬぽかるみー" in Shift-JIS.
#define SHOWCASE_TITLE "\x82\xCA\x82\xDB\x82\xA9\x82\xE9\x82\xDD\x81\x5B"

// The extern declarations in the included header give this const table and the next external
// linkage; without them both would be local to this file.
const SceneEntry scene_table[] = {
    {"LAUNCHER", launcher_init, launcher_update, launcher_exit, nullptr},
};
const SceneEntry launcher_table[] = {
    {"PAKRO", showcase_init, showcase_update, showcase_exit, nullptr},
};

static const char SHOWCASE_USAGE[] =
    "usage: pakro [--picture FILE] [--material FILE] [OPTION]...\n"
    "\n"
    "  --picture FILE        show FILE (PNG, JPEG or BMP) in place of the sample picture\n"
    "  --material FILE       show FILE in place of the first material of data/sozai/\n"
    "\n"
    "A picture dropped on the window is shown in place of the picture; with Shift held it\n"
    "becomes the material.\n"
    "\n";

// Both counts come from the arrays themselves, so a scene added to either table needs no change
// here.
const ProgramDesc SHOWCASE_PROGRAM = {
    .name = "pakro",
    .title = SHOWCASE_TITLE,
    .window_class = "pakrowin",
    .guard_name = "TinselOrbitEval",
    .scene_table = scene_table,
    .scene_count = static_cast<int32_t>(std::size(scene_table)),
    .launcher_table = launcher_table,
    .launcher_count = static_cast<int32_t>(std::size(launcher_table)),
    .data_folder = "data\\",
    .args = showcase_args,
    .usage = SHOWCASE_USAGE,
};

// Returns 1 once every argument is taken, or 0 at the first bad one. Requests made before that
// stand: with "--picture a.png --bogus" the picture has already been requested when 0 is returned.
int showcase_args(int32_t count, const char* const* args, std::string* error) {
    std::vector<std::string> seen;
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = options_name(args[i]);
        // The kind test below relies on both USER_ constants being non-negative, since -1 marks an
        // unknown name.
        const int32_t kind = name == "--picture" ? USER_PICTURE : name == "--material" ? USER_MATERIAL : -1;
        if (kind < 0) {
            *error = options_unknown(args[i]);
            return 0;
        }
        std::string value;
        char path[OPTIONS_PATH_SIZE];
        // The order matters: each step runs only if the one before succeeded, and path is built
        // from the value just read. The index goes by pointer, so reading a value can move the
        // loop past it.
        if (!options_once(&seen, name, error) || !options_value(count, args, &i, name, &value, error) ||
            !options_take_path(name, value, path, error)) {
            return 0;
        }
        user_image_request(kind, path);
    }
    return 1;
}
