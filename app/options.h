// The framework's command-line options, the same in every program. Automation: --frames N
// runs N frames and then quits as F5 does; --screenshot-at F1,F2,... with --screenshot-dir
// DIR requests a screenshot in each listed frame (frame 1 is the first frame of the loop);
// --no-frame-limit starts with the frame limiter off; --frame-report prints the frame
// figures (app/frame_report.h) on standard output at the end; --press LIST holds keys down
// in chosen frames, as if the user held them (FRAME:KEY or FIRST-LAST:KEY, comma-
// separated). --help (or -h) asks for the usage, --version for the version. A value may
// also follow its option after '=' (--frames=90); an option given twice is refused.
// Every other argument is the program's own (ProgramDesc.args, app/program.h), kept in
// order. With no options the program runs as usual.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProgramDesc;

#define OPTIONS_SCREENSHOT_MAX 64
#define OPTIONS_PATH_SIZE 260
#define OPTIONS_PRESS_MAX 64

// A key held down from frame first through frame last (frame 1 is the first frame of the
// loop): pressed in frame first, released in frame last + 1. key is a virtual-key code.
struct KeyPress {
    uint32_t first;
    uint32_t last;
    int32_t key;
};

struct AppOptions {
    uint32_t frames;  // 0: run until the quit message
    uint32_t screenshot_frames[OPTIONS_SCREENSHOT_MAX];
    int32_t screenshot_count;
    char screenshot_dir[OPTIONS_PATH_SIZE];
    int32_t no_frame_limit;
    int32_t frame_report;
    KeyPress presses[OPTIONS_PRESS_MAX];
    int32_t press_count;
    int32_t help;
    int32_t version;
    std::vector<std::string> program_args;  // the arguments that are not the framework's
};

// Parses the command line after the program name (arguments split as the Windows
// run-time splits them). 1 on success; 0 with a message for the user on a bad option.
int options_parse(const char* command_line, AppOptions* options, std::string* error);
// Makes the screenshot folder absolute against the current directory (the program later
// makes its own folder current) and makes it, with any missing parents. 1 when the folder
// is there and takes files; 0 with a message for the user otherwise.
int options_prepare(AppOptions* options, std::string* error);
// What --help prints: the program's usage (or a usage line of its name), then the
// framework's options.
std::string options_usage(const ProgramDesc& program);
// For a program's own options as for the framework's: an option's name, NAME of a
// "--NAME=VALUE" argument or else the whole argument; its value, after the '=' or else the
// next argument, onto which *at then moves (0 with a message when there is none); and a
// check that refuses an option given a second time (seen collects the names given).
std::string options_name(const char* arg);
int options_value(int32_t count, const char* const* args, int32_t* at, const std::string& name, std::string* value,
                  std::string* error);
int options_once(std::vector<std::string>* seen, const std::string& name, std::string* error);
// The message for an argument that nobody takes.
std::string options_unknown(const std::string& arg);
// Copies a path argument's value into out (OPTIONS_PATH_SIZE bytes), made absolute against
// the current directory; 0 with a message naming the option when it is empty or too long.
int options_take_path(const std::string& name, const std::string& value, char* out, std::string* error);
// Holds down, in this frame's keyboard snapshot, the keys --press holds in the frame.
void options_press_keys(const AppOptions& options, uint32_t frame);
// 1 when any automation option is given (--frames, --screenshot-at, --no-frame-limit,
// --frame-report, --press): such a run waits for nobody.
int options_automated(const AppOptions& options);
// 1 when a screenshot is asked for in this frame.
int options_screenshot_due(const AppOptions& options, uint32_t frame);
