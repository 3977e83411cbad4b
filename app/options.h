// The automation options: --frames N runs N frames and then quits as F5 does;
// --screenshot-at F1,F2,... with --screenshot-dir DIR requests a screenshot in each listed
// frame (frame 1 is the first frame of the loop); --no-frame-limit starts with the frame
// limiter off. With no options the program runs as usual.
#pragma once

#include <cstdint>
#include <string>

#define OPTIONS_SCREENSHOT_MAX 64
#define OPTIONS_DIR_SIZE 260

struct AppOptions {
    uint32_t frames;  // 0: run until the quit message
    uint32_t screenshot_frames[OPTIONS_SCREENSHOT_MAX];
    int32_t screenshot_count;
    char screenshot_dir[OPTIONS_DIR_SIZE];
    int32_t no_frame_limit;
};

// Parses the command line after the program name (arguments split as the Windows
// run-time splits them). 1 on success; 0 with a message for the user on a bad option.
int options_parse(const char* command_line, AppOptions* options, std::string* error);
// 1 when a screenshot is asked for in this frame.
int options_screenshot_due(const AppOptions& options, uint32_t frame);
