// The frame figures that --frame-report prints when the program ends, so that pacing can
// be checked from outside: the frames run, the frame limiter's measured rate (lowest and
// highest of its measuring windows) and the period between frame starts (median, 99th
// percentile, longest). The first measuring window (target-rate frames, which hold the
// start-up and the showcase's first loading) is left out of both. Periods are kept in a
// histogram of 10-microsecond bins up to 200 ms, longer ones in its last bin; no
// allocation.
#pragma once

#include <cstdint>
#include <string>

// Start-up: nothing counted yet.
void frame_report_init();
// Called once a frame, after the frame limiter's wait: takes the period from the previous
// frame's start to this one's (the perf clock's frame-start stamp), and the measured rate
// when this wait closed a measuring window.
void frame_report_frame();
// One line: "frames N, measured rate LOW to HIGH fps, frame period median M ms, p99 P ms,
// longest L ms (from frame F on)"; rates and periods read 0 when none was taken.
std::string frame_report_text();
