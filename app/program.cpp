// The running program's description, held with its defaults filled in.
#include "app/program.h"

#define DEFAULT_NAME "pakro"
#define DEFAULT_CLASS "pakro"
#define DEFAULT_DATA_FOLDER "data\\"

static ProgramDesc running = {
    .name = DEFAULT_NAME,
    .title = DEFAULT_NAME,
    .window_class = DEFAULT_CLASS,
    .data_folder = DEFAULT_DATA_FOLDER,
};

void program_use(const ProgramDesc& program) {
    running = program;
    if (running.name == nullptr) running.name = DEFAULT_NAME;
    if (running.title == nullptr) running.title = running.name;
    if (running.window_class == nullptr) running.window_class = DEFAULT_CLASS;
    if (running.data_folder == nullptr) running.data_folder = DEFAULT_DATA_FOLDER;
}

const ProgramDesc& program_desc() { return running; }
