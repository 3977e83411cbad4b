// What the device hands the rasteriser: a 32-bit target, the stage-0 texture, the draw
// states that shape a pixel, and triangles of pre-transformed vertices. Not for use
// outside platform/d3d9.
// Conventions: pixel centres at integer coordinates, top-left fill rule, texel centres at
// (i + 0.5) / size. Pixels are 0xAARRGGBB in memory order B, G, R, A.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

struct RasterTarget {
    uint32_t* pixels;
    int width;
    int height;
    int pitch;       // in pixels
    bool has_alpha;  // false for X8R8G8B8: the destination alpha reads as 0xFF
};

struct RasterTexture {
    const uint32_t* texels;
    int width;
    int height;
    int pitch;         // in texels
    uint32_t alpha_or;  // 0xFF000000 for X8R8G8B8: its alpha reads as 0xFF
};

// The states a draw reads, copied from the device once per draw.
struct RasterState {
    const RasterTexture* texture;  // none: the stage reads as opaque white
    bool blend;
    DWORD src_blend;
    DWORD dst_blend;
    DWORD cull;
    DWORD shade;
    DWORD color_op, color_arg1, color_arg2;
    DWORD alpha_op, alpha_arg1, alpha_arg2;
    DWORD mag_filter, min_filter;
    DWORD address_u, address_v;
};

struct RasterVertex {
    float x, y;
    uint32_t diffuse;
    float u, v;
};

// Draws triangles (three vertex indices each, already checked against the vertex count)
// into the target. Nothing outside the target is written.
void raster_triangles(const RasterTarget& target, const RasterState& state,
                      const RasterVertex* vertices, int vertex_count, const uint32_t* triangles,
                      int count);

// Fills a rectangle, already clipped to the target, with one colour.
void raster_fill(const RasterTarget& target, int left, int top, int right, int bottom,
                 uint32_t color);
