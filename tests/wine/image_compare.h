// Channel differences between two shots of the same frame, inside or outside a region
// (the caption cells), as mean, 99th percentile and largest difference of the R, G and B
// channels.
#pragma once

#include <string>

#include "tests/support/support.h"

namespace compare {

struct Region {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The cells of the showcase captions on screen at the given loop frame (and the frame
// before it, which a frame counted one off would show), each caption with one cell more
// for the terminating byte and a margin of 2 pixels for glyphs that reach past their cell.
Region caption_cells(int frame, int screen_w, int screen_h);

struct Stats {
    double mean = 0;
    int p99 = 0;
    int max = 0;
    long over_one = 0;  // channel values that differ by more than 1
    long channels = 0;  // how many channel values were compared
};

// Both images must have the same size; inside chooses the pixels in the region or out of it.
Stats stats(const test::Image& a, const test::Image& b, const Region& region, bool inside);
std::string describe(const Stats& s);

// Pixels that are not black.
long lit_pixels(const test::Image& image);

}  // namespace compare
