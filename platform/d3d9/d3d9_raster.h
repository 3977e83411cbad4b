// The rasteriser's interface: what the device hands it (a 32-bit target, the stage-0
// texture, the draw states that shape a pixel, pre-transformed vertices) and what it
// gives back, primitives set up once and then shaded tile by tile. Not for use outside
// platform/d3d9.
// Conventions: pixel centres at integer coordinates, top-left fill rule, texel centres at
// (i + 0.5) / size. Pixels are 0xAARRGGBB in memory order B, G, R, A.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9_pixel.h"

struct RasterTarget {
    uint32_t* pixels;
    int width;
    int height;
    int pitch;       // in pixels
    bool has_alpha;  // false for X8R8G8B8: the destination alpha reads as 0xFF
};

struct RasterTexture {
    const uint32_t* texels;  // none: the stage reads as opaque white
    int width;
    int height;
    int pitch;         // in texels
    uint32_t alpha_or;  // 0xFF000000 for X8R8G8B8: its alpha reads as 0xFF
    bool operator==(const RasterTexture&) const = default;
};

// The states a draw reads, copied from the device once per draw.
struct RasterState {
    RasterTexture texture;
    bool blend;
    DWORD src_blend;
    DWORD dst_blend;
    DWORD cull;
    DWORD shade;
    DWORD color_op, color_arg1, color_arg2;
    DWORD alpha_op, alpha_arg1, alpha_arg2;
    DWORD mag_filter, min_filter;
    DWORD address_u, address_v;
    bool operator==(const RasterState&) const = default;
};

struct RasterVertex {
    float x, y;
    uint32_t diffuse;
    float u, v;
};

// A vertex in the integer form that setup works on; a triangle with a vertex that is not
// ok (beyond +-2^20 pixels, not finite, texture coordinates beyond +-2^21 texels) skips.
struct RasterPoint {
    int64_t x, y;  // 1/256 pixel
    int64_t u, v;  // 1/65536 texel
    uint32_t diffuse;
    bool ok;
};

void raster_prepare(const RasterState& state, const RasterVertex* vertices, int count,
                    RasterPoint* points);

enum class RasterGeometry : uint8_t { fill, rectangle, triangle, pair };

// A bound on the pixels of a row from one edge, as the row walk steps it: x >= v for a
// left edge, x <= v for a right edge, where v is -floor(n / d) or floor(n / d) of the
// edge function n at the row and e the remainder of that floor less d (-d <= e < 0). A
// row adds step_m to e; when e reaches 0, d comes off again and v moves by step, else
// by one less (left edges: one more).
struct RasterBound {
    int64_t v, step, e, step_m, d;
};

// A triangle's rows y_first..y_last and columns x_first..x_last, inside the target
// (x_cut: the target cuts columns of it off). Its left and right edges bound every row;
// where one side has two edges, lower and upper hold the top edges at y_first, and from
// row y_switch on second takes the place of the one on its side (y_switch is y_last + 1
// when nothing changes).
struct RasterTriangle {
    int y_first, y_last, x_first, x_last;
    bool x_cut;
    int y_switch;
    bool second_upper;
    RasterBound lower, upper, second;
};

// A fill, a rectangle, a triangle or two triangles drawn row by row under one shade.
struct RasterPrimitive {
    RasterGeometry geometry;
    int left, top, right, bottom;  // the pixels it may touch: left <= x < right, top <= y < bottom
    SpanFn span;
    const char* row;               // the span row's name
    RasterTriangle triangles[2];   // the first for a triangle, both for a pair
    bool one_plane;                // a pair on one texture plane: its spans need no split
    Shade shade;                   // a fill stores shade.solid_color
};

// Appends the primitives of count triangles (three indices each into points) in drawing
// order; degenerate, culled and unusable triangles and those outside the target give none.
void raster_setup(const RasterTarget& target, const RasterState& state, const RasterPoint* points,
                  const uint32_t* triangles, int count, std::vector<RasterPrimitive>* out);

// A fill of a rectangle, already clipped to the target, with one colour.
RasterPrimitive raster_fill(const RasterTarget& target, int left, int top, int right, int bottom,
                            uint32_t color);

// Shades the pixels of a primitive with left <= x < right and top <= y < bottom.
void raster_shade(const RasterPrimitive& primitive, int left, int top, int right, int bottom);

// Records the primitive as the last one drawn, for the test switch.
void raster_note_drawn(const RasterPrimitive& primitive);
