// The quad sprite kind: registration, defaults, sort bits, and the batch draw that sets
// the fixed device state once per run and then draws each sprite as two triangles of
// four pre-transformed vertices (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
// Vertices are built in single precision; the pivot moves by half a pixel so that pixel
// centres fall on integer coordinates. Device results are not examined.
#include "sprites/quad_kind.h"

#include <cmath>

#include "render/graphics.h"
#include "resources/texture_registry.h"

// Zero until quad_tables_init has run, so that call must come before the first batch draw: with
// six zero indices both triangles would collapse to a point and nothing would show.
static uint16_t g_quad_indices[QUAD_TABLE_QUADS * 6];
static QuadVertex g_quad_vertices[QUAD_TABLE_QUADS * 4];

void quad_tables_init() {
    for (QuadVertex& v : g_quad_vertices) {
        v.z = 0.0f;
        v.rhw = 1.0f;
    }
    // Each quad takes four vertices and six indices: quad 1 gets 4, 5, 6 and 7, 6, 5. Its two
    // triangles share the edge from top-right to bottom-left and wind the same way.
    for (int q = 0; q < QUAD_TABLE_QUADS; ++q) {
        uint16_t* i = &g_quad_indices[q * 6];
        const uint16_t base = static_cast<uint16_t>(q * 4);
        i[0] = base;
        i[1] = static_cast<uint16_t>(base + 1);
        i[2] = static_cast<uint16_t>(base + 2);
        i[3] = static_cast<uint16_t>(base + 3);
        i[4] = static_cast<uint16_t>(base + 2);
        i[5] = static_cast<uint16_t>(base + 1);
    }
}

const uint16_t* quad_index_table() { return g_quad_indices; }
QuadVertex* quad_vertex_table() { return g_quad_vertices; }

void quad_kind_register() {
    quad_kind_id_set(0);
    // The registered data size is that of the record as laid out here: 72 bytes on a
    // 64-bit build, where the texture pointer takes 8 bytes instead of 4.
    quad_kind_id_set(sprite_kind_register(quad_batch_draw, quad_init, nullptr, quad_sort_bits,
                                          static_cast<int32_t>(sizeof(QuadSpriteData))));
}

// Sets no position, size or texture; those are left to whoever spawns the sprite. With the pivot
// at 0, x and y name the top-left corner. Layer 6 lies behind layers 0 to 5, since lower layers
// are drawn later.
void quad_init(Sprite* sprite) {
    QuadSpriteData* q = quad_data(sprite);
    q->color = 0xFFFFFFFFu;
    q->angle = 0.0f;
    q->pivot_x = 0.0f;
    q->pivot_y = 0.0f;
    q->tex_left = 0.0f;
    q->tex_top = 0.0f;
    q->tex_right = 1.0f;
    q->tex_bottom = 1.0f;
    q->scale_x = 1.0f;
    q->scale_y = 1.0f;
    q->src_blend = D3DBLEND_SRCALPHA;
    q->dst_blend = D3DBLEND_INVSRCALPHA;
    sprite_set_layer(sprite, 6);
}

// The gather step ORs this into base_key, so a quad's key stays base_key. Quads with different
// textures or blends can therefore share a run, and the batch draw must set both per sprite.
uint16_t quad_sort_bits(Sprite*) { return 0; }

// The pivot is a fraction of the size and stays at x, y under scaling and rotation. With x 320,
// width 100, pivot_x 0.5 and scale_x 2, px is 319.5 and the sides lie at 219.5 and 419.5.
void quad_build_vertices(const QuadSpriteData& quad, QuadVertex out[4]) {
    const float px = quad.x - 0.5f;
    const float py = quad.y - 0.5f;
    const float left = quad.width * quad.pivot_x * quad.scale_x;
    const float right = (1.0f - quad.pivot_x) * quad.width * quad.scale_x;
    const float top = quad.height * quad.pivot_y * quad.scale_y;
    const float bottom = (1.0f - quad.pivot_y) * quad.height * quad.scale_y;
    const float dx[4] = {-left, right, -left, right};
    const float dy[4] = {-top, -top, bottom, bottom};
    const float u[4] = {quad.tex_left, quad.tex_right, quad.tex_left, quad.tex_right};
    const float v[4] = {quad.tex_top, quad.tex_top, quad.tex_bottom, quad.tex_bottom};

    if (quad.angle == 0.0f) {
        for (int k = 0; k < 4; ++k) {
            out[k].x = px + dx[k];
            out[k].y = py + dy[k];
        }
    } else {
        const float c = static_cast<float>(std::cos(static_cast<double>(quad.angle)));
        const float s = static_cast<float>(std::sin(static_cast<double>(quad.angle)));
        for (int k = 0; k < 4; ++k) {
            // Angles are in radians and, as y grows downwards, positive ones turn
            // counter-clockwise on screen: at a quarter turn the offset (10, 0) becomes (0, -10),
            // straight up.
            out[k].x = px + dx[k] * c + dy[k] * s;
            out[k].y = py - dx[k] * s + dy[k] * c;
        }
    }
    for (int k = 0; k < 4; ++k) {
        out[k].z = 0.0f;
        out[k].rhw = 1.0f;
        out[k].diffuse = quad.color;
        out[k].u = u[k];
        out[k].v = v[k];
    }
}

void quad_batch_draw(Sprite** sprites, int32_t count) {
    IDirect3DDevice9* device = graphics_device();
    device->SetVertexShader(nullptr);
    device->SetFVF(QUAD_FVF);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // With depth writes off and the test always passing, only the order of the calls decides what
    // covers what, so the sprites must be drawn in list order.
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);

    for (int32_t n = 0; n < count; ++n) {
        const QuadSpriteData& q = *quad_data(sprites[n]);
        const bool own_src = q.src_blend != D3DBLEND_SRCALPHA;
        const bool own_dst = q.dst_blend != D3DBLEND_INVSRCALPHA;
        if (own_src) device->SetRenderState(D3DRS_SRCBLEND, static_cast<DWORD>(q.src_blend));
        if (own_dst) device->SetRenderState(D3DRS_DESTBLEND, static_cast<DWORD>(q.dst_blend));
        // Null is bound too, or an untextured sprite would take the texture of the one before it.
        device->SetTexture(0, q.texture != nullptr ? q.texture->d3d_texture : nullptr);
        QuadVertex vertices[4];
        quad_build_vertices(q, vertices);
        // Only the first six indices are used, as each call brings its own four vertices. The call
        // consumes the vertex data before it returns, so the local array may go out of scope.
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, g_quad_indices,
                                       D3DFMT_INDEX16, vertices, sizeof(QuadVertex));
        // Puts back the run's default blend, which the next sprite relies on when it has no blend
        // of its own.
        if (own_src) device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        if (own_dst) device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
}
