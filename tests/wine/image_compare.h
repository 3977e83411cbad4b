// Channel differences between our shot of a frame and Wine's, as mean, 99th percentile
// and largest difference of the R, G and B channels, inside or outside the caption cells.
// Both draw the showcase caption with GDI's glyphs of the same face, but Wine's D3DX draws
// each glyph one pixel up and left of GDI's position (Windows' D3DX and our overlay draw
// it there). Where a glyph covers either pixel, Wine's is compared with what ours would be
// with the glyphs where Wine draws them: the caption colour blended at Wine's coverage
// (ours one pixel down and right) over a background that gives our pixel at ours.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_font.h"
#include "tests/support/support.h"

namespace compare {

// The overlay font's request as the showcase makes it: "ＭＳ　Ｐゴシック", cell 16, width 8.
extern const FontFaceRequest CAPTION_FONT;

struct Region {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The showcase caption on screen at a loop frame as our overlay draws it: its coverage
// (alpha per pixel, 0 where no glyph), the caption line from its first caret to its last
// with a margin of 2 pixels, and what is left out, each with a margin where Wine draws
// one pixel up and left:
// - the box Wine draws after the caption for the counted terminating zero byte (the
//   face's missing glyph);
// - glyphs about as wide as a line is high: Wine's D3DX caches each glyph centred in a
//   cell one line height wide, so a glyph that fills its cell meets its neighbours' ink
//   there, and Wine draws the neighbours' edge columns with it (observed with the
//   horizontally scaled proportional face; Windows' D3DX draws the glyphs as GDI gives
//   them).
struct CaptionInk {
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
    uint32_t color = 0;
    Region text;
    std::vector<Region> left_out;
    int coverage(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? alpha[static_cast<size_t>(y) * width + x] : 0;
    }
    bool is_left_out(int x, int y) const {
        return std::any_of(left_out.begin(), left_out.end(), [&](const Region& r) { return r.contains(x, y); });
    }
    int wide_glyphs = 0;  // how many glyphs were left out
};
CaptionInk caption_ink(int frame, int screen_w, int screen_h);

struct Stats {
    double mean = 0;
    double worst_channel_mean = 0;  // the largest of the R, G and B means
    int p99 = 0;
    int max = 0;
    long over_one = 0;  // channel values that differ by more than 1
    long channels = 0;  // how many channel values were compared
};

enum class Part { CAPTION, OUTSIDE, WHOLE };

// Both shots must have the same size. The part chooses the pixels in the caption line, out
// of it, or all; what is left out is never compared.
Stats stats(const test::Image& ours, const test::Image& wine, const CaptionInk& ink, Part part);
std::string describe(const Stats& s);

// Pixels that are not black.
long lit_pixels(const test::Image& image);

}  // namespace compare
