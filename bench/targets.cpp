// The targets table. A row names a bench line (or one figure of it), says what the figure
// is and bounds it: at most, below, or within a range. The bounds are the ones the line
// was built to meet.
#include "bench/targets.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

// Collects benchmark figures by name and judges each against a fixed bound. target_figure stores
// values in the map behind figures(); targets_print walks TARGETS, looks up each row's line there
// and gets the verdict from met and the printed bound from bound_text. The two sides meet only on
// the exact line string, so a figure must be recorded under its row's spelling, and before the
// table is printed.
enum class Bound { at_most, below, within };

struct Target {
    const char* line;
    const char* figure;
    Bound bound;
    // Rows of the other two kinds put 0 here, which neither met nor bound_text reads.
    double low;  // within only
    double high;
};

// The map holds one value per line, so a second figure of the same benchmark needs a key of its
// own, such as "paced_cpu_800x600 p99".
const Target TARGETS[] = {
    {"semaphore_uncontended", "pakro / POSIX, wait and release", Bound::at_most, 0, 1.5},
    {"sprites_5120", "pakro / pixman, one thread", Bound::at_most, 0, 0.3},
    {"sprites_5120_threads", "pakro / llvmpipe, all processors", Bound::at_most, 0, 0.5},
    {"showcase_1920x1080_threads", "pakro / llvmpipe, all processors", Bound::at_most, 0, 0.35},
    {"showcase_3840x2160_threads", "pakro / llvmpipe, all processors", Bound::at_most, 0, 0.35},
    {"general_states_800x600", "general / fast states, one thread", Bound::at_most, 0, 2},
    {"present_1920x1080", "ms, median Present", Bound::below, 0, 0.5},
    {"real_frame_1920x1080", "ms a frame, the program, limiter off", Bound::below, 0, 3},
    {"record_5120_calls", "ns a recorded call, one thread", Bound::at_most, 0, 60},
    {"sprite_frame_cpu", "us a frame, fastest of 5", Bound::below, 0, 300},
    {"sprite_frame_5120", "pakro / pixman, graphics_frame", Bound::at_most, 0, 0.5},
    {"BM_ShowcaseFrame/800/600", "ms, median frame of a cycle", Bound::below, 0, 4},
    {"BM_ShowcaseFrame/1920/1080", "ms, median frame of a cycle", Bound::below, 0, 12},
    {"image_load_texture/jpeg_4000x3000", "time added to the plain decode", Bound::at_most, 0, 0.5},
    {"image_load_texture/png_2000x2000", "time added to the plain decode", Bound::at_most, 0, 0.5},
    {"paced_cpu_800x600", "% of one core, 10 s at 30 fps", Bound::at_most, 0, 8},
    {"paced_cpu_800x600 p99", "ms, 99th-percentile frame period", Bound::within, 32.83, 33.83},
    {"paced_cpu_800x600 rate", "fps, lowest measured rate", Bound::within, 30.0, 30.5},
    {"paced_cpu_800x600 rate max", "fps, highest measured rate", Bound::within, 30.0, 30.5},
    {"paced_cpu_1920x1080", "% of one core, 10 s at 30 fps", Bound::at_most, 0, 25},
    {"paced_cpu_1920x1080 p99", "ms, 99th-percentile frame period", Bound::within, 32.83, 33.83},
    {"paced_cpu_1920x1080 rate", "fps, lowest measured rate", Bound::within, 30.0, 30.5},
    {"paced_cpu_1920x1080 rate max", "fps, highest measured rate", Bound::within, 30.0, 30.5},
};

std::map<std::string, double>& figures() {
    // Built on the first call, so recording does not depend on the order in which static objects
    // are initialised.
    static std::map<std::string, double> recorded;
    return recorded;
}

// Equality decides the edge: 0.5 meets "at most 0.5" but misses "below 0.5", and both ends of a
// range count as inside. A NaN fails every comparison and so is missed.
bool met(const Target& t, double v) {
    switch (t.bound) {
        case Bound::at_most: return v <= t.high;
        case Bound::below: return v < t.high;
        case Bound::within: return v >= t.low && v <= t.high;
    }
    return false;
}

std::string bound_text(const Target& t) {
    // Two %g numbers take at most 13 characters each, so the longest range text fits.
    char text[48];
    if (t.bound == Bound::within) {
        std::snprintf(text, sizeof text, "%g to %g", t.low, t.high);
    } else {
        std::snprintf(text, sizeof text, "%s %g", t.bound == Bound::below ? "<" : "<=", t.high);
    }
    return text;
}

}  // namespace

// The key is a std::string copy, so line need not outlive the call.
void target_figure(const char* line, double value) { figures()[line] = value; }

void targets_print() {
    // Indexed by verdict, as counts is: keep the order 0 met, 1 missed, 2 not run.
    const char* const VERDICTS[] = {"met", "MISSED", "not run"};
    int counts[3] = {0, 0, 0};
    std::printf("\ntargets\n%-34s %-38s %10s  %-16s %s\n", "line", "figure", "value", "target", "");
    for (const Target& t : TARGETS) {
        auto f = figures().find(t.line);
        char value[24] = "-";
        // Rounded for display only; met gets the full value, so 0.50001 against "<= 0.5" prints as
        // 0.5 and is still MISSED.
        if (f != figures().end()) std::snprintf(value, sizeof value, "%.4g", f->second);
        // The end test comes first because f->second exists only for a recorded line.
        const int verdict = f == figures().end() ? 2 : met(t, f->second) ? 0 : 1;
        ++counts[verdict];
        std::printf("%-34s %-38s %10s  %-16s %s\n", t.line, t.figure, value, bound_text(t).c_str(), VERDICTS[verdict]);
    }
    std::printf("targets: %d met, %d missed, %d not run\n", counts[0], counts[1], counts[2]);
}
