// The quad sprite kind: a textured or plain rectangle tinted by a vertex colour, scaled
// and rotated about a pivot, drawn as two pre-transformed triangles with alpha blending.
// Its data (QuadSpriteData) is written by the setters of sprites/quad_sprite.h and by
// crop_apply. Screen positions are pixels from the client area's top-left corner, y down;
// texture coordinates run 0 to 1 across the whole texture.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "sprites/sprite_pool.h"

struct TextureEntry;

struct QuadSpriteData {
    float x, y;                // where the pivot lies on the screen, pixels
    float width, height;       // size before scaling, pixels
    float tex_left, tex_top;   // texture coordinates of the top-left corner (default 0, 0)
    float tex_right, tex_bottom;  // and of the bottom-right corner (default 1, 1)
    float pivot_x, pivot_y;    // 0 to 1 of the size: (0, 0) top-left (default), (0.5, 0.5) centre
    float scale_x, scale_y;    // factors on width and height about the pivot; negative mirrors
    float angle;               // radians about the pivot, positive counter-clockwise on screen
    uint32_t color;            // ARGB (D3DCOLOR) multiplied with the texture, alpha included
    TextureEntry* texture;     // borrowed from the registry; none: a plain rectangle
    int32_t src_blend;         // D3DBLEND factors, default D3DBLEND_SRCALPHA
    int32_t dst_blend;         // and D3DBLEND_INVSRCALPHA
};

struct QuadVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 28, "FVF 0x144 vertices are 28 bytes");

#define QUAD_FVF (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1)
#define QUAD_TABLE_QUADS 4096

// The quad layout of a sprite's data area (for a sprite of the quad kind).
inline QuadSpriteData* quad_data(Sprite* sprite) {
    return reinterpret_cast<QuadSpriteData*>(sprite->data);
}
static_assert(sizeof(QuadSpriteData) <= SPRITE_KIND_DATA_MAX, "quad data fits a kind's limit");

// Fills the shared tables (the registry's start does): indices 4q, 4q+1, 4q+2, 4q+3, 4q+2,
// 4q+1 for each of QUAD_TABLE_QUADS quads, and their vertices with z 0 and rhw 1.
void quad_tables_init();
const uint16_t* quad_index_table();  // 6 * QUAD_TABLE_QUADS indices
QuadVertex* quad_vertex_table();     // 4 * QUAD_TABLE_QUADS vertices; the kind draws none of them
// Registers the kind at graphics start-up; quad_kind_id() gives its id.
void quad_kind_register();
// The kind's init: white, unrotated, pivot (0, 0), scale 1, the whole texture, the
// default blend factors, then layer 6; position, size and texture stay 0 and none.
void quad_init(Sprite* sprite);
// The kind's sort bits: 0, so that all quads of a layer share one key and draw as one run.
uint16_t quad_sort_bits(Sprite* sprite);
// The kind's batch draw, inside the scene: the fixed device state once, then per sprite its
// blend factors (put back after it), its texture and one draw of two triangles.
void quad_batch_draw(Sprite** sprites, int32_t count);
// The quad's four vertices (top-left, top-right, bottom-left, bottom-right) on the screen,
// half a pixel up and left, so that an unrotated quad at x 100 of width 64 covers the
// pixel columns 100 to 163.
void quad_build_vertices(const QuadSpriteData& quad, QuadVertex out[4]);
