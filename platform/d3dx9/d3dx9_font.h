// The glyph side of the overlay font, shared by the d3dx9_font files: a face resolved
// through fontconfig and rendered by FreeType into fixed cells. A cell is the font's
// line height high and one of two widths: half width for single-byte characters, full
// width (twice that) for two-byte ones. Glyphs are scaled so that ascender to descender
// fills the cell height; a glyph wider than its cell is squeezed to fit, and whatever
// still falls outside the cell is cut off.
#pragma once

#include <cstdint>

struct FontFaceRequest {
    int height;           // > 0: cell height in pixels; < 0: em size in pixels
    unsigned width;       // half-width cell in pixels; 0 for half the cell height
    unsigned weight;      // 0 for any, else 1-1000 as in LOGFONT
    bool italic;
    bool japanese;        // the face must cover Japanese
    const char* family;   // UTF-8; empty for any
};

struct FontFace;

// Coverage of one rendered glyph: cell_width × cell_height bytes, row by row, and the
// smallest rectangle inside the cell that holds every non-zero byte (empty when the
// glyph has no ink).
struct GlyphInk {
    int x;
    int y;
    int width;
    int height;
};

// A face for the request, or none when no installed face fits or it cannot be loaded.
FontFace* font_face_open(const FontFaceRequest& request);
void font_face_close(FontFace* face);

int font_face_cell_height(const FontFace* face);
int font_face_cell_width(const FontFace* face, bool full_width);

// Renders code_point into coverage (cell_width(full_width) × cell_height bytes); every
// byte of the cell is written. Returns false when the glyph cannot be rendered; the
// cell is then blank.
bool font_face_render(FontFace* face, char32_t code_point, bool full_width, uint8_t* coverage,
                      GlyphInk* ink);
