// Shot comparison and the caption cells of the showcase.
#include "tests/wine/image_compare.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "scenes/showcase.h"

namespace compare {

// Works out which screen cells hold the showcase captions at a frame, then measures how far two
// shots differ in or out of them. caption_cells replays the scene to learn the captions and joins
// their rectangles. Its Region goes to stats, which sorts pixels by it and gathers a histogram of
// differences, and describe turns the result into one table column.
static Region caption_region(const char* caption, int screen_w, int screen_h) {
    const int length = static_cast<int>(std::strlen(caption));
    // The overlay draws at (x - 0.5, y - 0.5) truncated; 8 pixels per byte, one more
    // 16-pixel cell for the counted terminator.
    const int x = screen_w / 2 - 4 * length - 1;
    const int y = screen_h / 2 - 1;
    // A 10-byte caption at 800 x 600 has x = 359 and y = 299, giving {357, 297, 457, 317}.
    return {x - 2, y - 2, x + 8 * length + 16 + 2, y + 16 + 2};
}

// A region without width yields the other one; otherwise a default Region would stretch the union
// to (0, 0).
static Region unite(const Region& a, const Region& b) {
    if (a.right <= a.left) return b;
    if (b.right <= b.left) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

Region caption_cells(int frame, int screen_w, int screen_h) {
    static ShowcaseScene scene;
    // The static scene keeps its state between calls, so each replay has to clear it first.
    std::memset(&scene, 0, sizeof scene);
    Region cells;
    // Loop frame 1 enters the launcher; the showcase's steps start with frame 2.
    for (int f = 2; f <= frame; ++f) {
        // Every step runs, even where its caption is ignored, because the scene state builds up.
        const ShowcaseCue cue = showcase_phase_step(&scene);
        if (f >= frame - 1 && cue.caption != nullptr)
            cells = unite(cells, caption_region(cue.caption, screen_w, screen_h));
    }
    return cells;
}

Stats stats(const test::Image& a, const test::Image& b, const Region& region, bool inside) {
    std::array<long, 256> histogram{};
    Stats s;
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (region.contains(x, y) != inside) continue;
            const uint32_t p = a.at(x, y), q = b.at(x, y);
            for (int shift : {0, 8, 16}) {
                const int d = std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
                ++histogram[d];
                sum += d;
                s.max = std::max(s.max, d);
                s.over_one += d > 1;
                ++s.channels;
            }
        }
    // Nothing was selected, for instance inside an empty region; this also avoids dividing by
    // zero.
    if (s.channels == 0) return s;
    s.mean = sum / static_cast<double>(s.channels);
    long below = 0;
    for (int d = 0; d < 256; ++d) {
        below += histogram[d];
        // Smallest d that covers 99% of the values: with 197 zeros and three fives, 19700 < 19800,
        // so p99 is 5.
        if (below * 100 >= s.channels * 99) {
            s.p99 = d;
            break;
        }
    }
    return s;
}

std::string describe(const Stats& s) {
    char text[96];
    std::snprintf(text, sizeof text, "mean %6.3f  p99 %3d  max %3d  >1: %6ld", s.mean, s.p99, s.max,
                  s.over_one);
    return text;
}

long lit_pixels(const test::Image& image) {
    // The mask drops the top byte, so 0xFF000000 counts as black.
    return std::count_if(image.pixels.begin(), image.pixels.end(),
                         [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
}

}  // namespace compare
