// Shot comparison and the caption's coverage in the showcase.
#include "tests/wine/image_compare.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32_codepage.h"
#include "scenes/showcase.h"

namespace compare {

const FontFaceRequest CAPTION_FONT{16, 8, 400, false, true,
                                   "\xEF\xBC\xAD\xEF\xBC\xB3\xE3\x80\x80\xEF\xBC\xB0\xE3\x82\xB4"
                                   "\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"};

namespace {
const int MARGIN = 2;
// Wine's GDI boxes of horizontally scaled glyphs are up to a pixel wider than their ink.
const int WIDE_GLYPH_SLACK = 1;

// Wine's cell around a box at (left, top): one pixel up and left, with a margin of 1.
Region wine_cell(int left, int top, int width, int height) {
    return {left - 2, top - 2, left + width + 1, top + height + 1};
}

// Draws the glyph's coverage with its caret at (x, y) and leaves it out when it is about
// as wide as a line is high; returns its advance.
int paint(FontFace* face, char32_t code_point, int x, int y, CaptionInk* ink) {
    GlyphBitmap glyph{};
    font_face_render(face, code_point, &glyph);
    for (int row = 0; row < glyph.height; ++row)
        for (int column = 0; column < glyph.width; ++column) {
            const int px = x + glyph.left + column, py = y + glyph.top + row;
            if (px < 0 || py < 0 || px >= ink->width || py >= ink->height) continue;
            ink->alpha[static_cast<size_t>(py) * ink->width + px] = glyph.alpha[row * glyph.width + column];
        }
    const int line_height = font_face_ascent(face) + font_face_descent(face);
    if (glyph.width >= line_height - WIDE_GLYPH_SLACK) {
        ink->left_out.push_back(wine_cell(x + glyph.left, y, glyph.width, line_height));
        ++ink->wide_glyphs;
    }
    return glyph.advance;
}

// The missing glyph's ink box at the caret (x, y).
Region missing_glyph_box(FontFace* face, int x, int y) {
    GlyphBitmap glyph{};
    font_face_render(face, 0, &glyph);
    return wine_cell(x + glyph.left, y + glyph.top, glyph.width, glyph.height);
}

uint8_t channel(uint32_t pixel, int c) { return static_cast<uint8_t>(pixel >> (8 * c)); }

// The blend of the caption's glyphs: colour at coverage a over the background, rounded.
int blend(int background, int color, int a) { return (color * a + background * (255 - a) + 127) / 255; }

// Wine's channel against ours with the glyphs where Wine draws them.
int difference(int ours, int wine, int color, int a_ours, int a_wine) {
    if (a_ours == 0) return std::abs(wine - blend(ours, color, a_wine));
    int best = 255;
    for (int background = 0; background < 256; ++background)
        if (blend(background, color, a_ours) == ours)
            best = std::min(best, std::abs(wine - blend(background, color, a_wine)));
    return best;
}

}  // namespace

CaptionInk caption_ink(int frame, int screen_w, int screen_h) {
    static ShowcaseScene scene;
    std::memset(&scene, 0, sizeof scene);
    CaptionInk ink;
    ink.width = screen_w;
    ink.height = screen_h;
    ink.alpha.assign(static_cast<size_t>(screen_w) * screen_h, 0);
    ink.color = CAPTION_COLOR;
    // Loop frame 1 enters the launcher and frame 2 the showcase; its steps start with frame 3.
    const char* caption = nullptr;
    for (int f = 3; f <= frame; ++f) caption = showcase_phase_step(&scene).caption;
    FontFace* face = caption != nullptr ? font_face_open(CAPTION_FONT) : nullptr;
    if (face == nullptr) return ink;
    // The showcase prints at the centre less 4 pixels per byte; the draw pass draws at
    // (x - 0.5, y - 0.5) truncated.
    const auto* bytes = reinterpret_cast<const unsigned char*>(caption);
    const size_t length = std::strlen(caption);
    const int start = screen_w / 2 - 4 * static_cast<int>(length) - 1;
    const int y = screen_h / 2 - 1;
    int caret = start;
    for (size_t at = 0; at < length;) {
        char32_t code_point = 0;
        bool full_width = false;
        at += cp932_next(bytes + at, length - at, &code_point, &full_width);
        caret += paint(face, code_point, caret, y, &ink);
    }
    const int line_height = font_face_ascent(face) + font_face_descent(face);
    ink.text = {start - MARGIN, y - MARGIN, caret + MARGIN, y + line_height + MARGIN};
    ink.left_out.push_back(missing_glyph_box(face, caret, y));
    font_face_close(face);
    return ink;
}

Stats stats(const test::Image& ours, const test::Image& wine, const CaptionInk& ink, Part part) {
    std::array<long, 256> histogram{};
    std::array<double, 3> sums{};
    Stats s;
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            const bool in_text = ink.text.contains(x, y);
            if ((part == Part::CAPTION && !in_text) || (part == Part::OUTSIDE && in_text) ||
                ink.is_left_out(x, y)) {
                continue;
            }
            const int a_ours = ink.coverage(x, y), a_wine = ink.coverage(x + 1, y + 1);
            const uint32_t p = ours.at(x, y), q = wine.at(x, y);
            for (int c = 0; c < 3; ++c) {
                const int d = a_ours == 0 && a_wine == 0
                                  ? std::abs(channel(p, c) - channel(q, c))
                                  : difference(channel(p, c), channel(q, c), channel(ink.color, c), a_ours, a_wine);
                ++histogram[d];
                sums[c] += d;
                s.max = std::max(s.max, d);
                s.over_one += d > 1;
                ++s.channels;
            }
        }
    if (s.channels == 0) return s;
    s.mean = (sums[0] + sums[1] + sums[2]) / static_cast<double>(s.channels);
    s.worst_channel_mean = *std::max_element(sums.begin(), sums.end()) / static_cast<double>(s.channels / 3);
    long below = 0;
    for (int d = 0; d < 256; ++d) {
        below += histogram[d];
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
