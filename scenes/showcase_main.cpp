// The showcase's process entry: the framework runs the program its description makes.
#include "app/entry.h"
#include "scenes/showcase_program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    return app_run(instance, command_line, SHOWCASE_PROGRAM);
}
