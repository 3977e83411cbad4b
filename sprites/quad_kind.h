// The quad sprite kind: a textured or plain rectangle tinted by a vertex colour, scaled
// and rotated about a pivot, drawn as two pre-transformed triangles with alpha blending.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "sprites/sprite_pool.h"

struct TextureEntry;

struct QuadSpriteData {
    float x, y;
    float width, height;
    float tex_left, tex_top;
    float tex_right, tex_bottom;
    float pivot_x, pivot_y;
    float scale_x, scale_y;
    float angle;
    uint32_t color;
    TextureEntry* texture;
    int32_t src_blend;
    int32_t dst_blend;
};

struct QuadVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 28, "FVF 0x144 vertices are 28 bytes");

#define QUAD_FVF (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1)
#define QUAD_TABLE_QUADS 4096

// The quad layout of a sprite's data area.
inline QuadSpriteData* quad_data(Sprite* sprite) {
    return reinterpret_cast<QuadSpriteData*>(sprite->data);
}
static_assert(sizeof(QuadSpriteData) <= SPRITE_KIND_DATA_MAX, "quad data fits a kind's limit");

void quad_tables_init();
const uint16_t* quad_index_table();
QuadVertex* quad_vertex_table();
void quad_kind_register();
void quad_init(Sprite* sprite);
uint16_t quad_sort_bits(Sprite* sprite);
void quad_batch_draw(Sprite** sprites, int32_t count);
void quad_build_vertices(const QuadSpriteData& quad, QuadVertex out[4]);
