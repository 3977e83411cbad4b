// The glyph side of the overlay font, shared by the d3dx9_font files: a face resolved
// through fontconfig and rendered by FreeType with the metrics GDI gives a TrueType font
// (TEXTMETRIC's ascent, descent and average width, GetGlyphOutline's GGO_GRAY8_BITMAP
// boxes and levels, GetCharacterPlacement's advances). A line is ascent + descent high
// with the baseline at ascent from its top.
#pragma once

#include <cstdint>

struct FontFaceRequest {
    int height;           // > 0: cell height (ascent + descent) in pixels; < 0: em in pixels
    unsigned width;       // average character width in pixels; 0 for the face's own
    unsigned weight;      // 0 for any, else 1-1000 as in LOGFONT
    bool italic;
    bool japanese;        // the face must cover Japanese
    const char* family;   // UTF-8; empty for any
};

struct FontFace;

// One rendered glyph: the smallest box holding its ink, placed from the caret and the
// line top, with alpha 0-255 (from GDI's 65 levels) row by row; the step to the next
// caret. The alpha bytes belong to the face and stay valid until its next render.
struct GlyphBitmap {
    int left;     // box's left edge from the caret, pixels
    int top;      // box's top row from the line top, pixels
    int width;    // 0 when the glyph has no ink
    int height;
    int advance;  // pixels to the next caret
    const uint8_t* alpha;
};

// A face for the request, or none when no installed face fits or it cannot be loaded.
FontFace* font_face_open(const FontFaceRequest& request);
void font_face_close(FontFace* face);

int font_face_ascent(const FontFace* face);
int font_face_descent(const FontFace* face);
// The family name the face file gives (FreeType's), UTF-8.
const char* font_face_family(const FontFace* face);

// Renders code_point. Returns false when its glyph cannot be loaded; the bitmap is then
// empty with advance 0.
bool font_face_render(FontFace* face, char32_t code_point, GlyphBitmap* glyph);
