// The spans: the general span, which reads every state at run time, and the fast rows,
// each a specialisation with an explicit precondition. A row computes with the same
// functions of d3d9_pixel.h as the general span, so where its precondition holds it
// writes the same pixels; tests hold every row to the general span.
#include "platform/d3d9/d3d9_fast.h"

#include <algorithm>

namespace {

inline uint32_t* target_row(const Shade& sh, int y) {
    return sh.pixels + static_cast<size_t>(y) * sh.pitch;
}

inline int fixed_at(const Plane& p, double row, int x) {
    return static_cast<int>(plane_at(p, row, x));
}

void span_solid_fill(const Shade& sh, int y, int x0, int x1) {
    uint32_t* row = target_row(sh, y);
    std::fill(row + x0, row + x1, sh.solid_color | sh.store_or);
}

void span_solid_over(const Shade& sh, int y, int x0, int x1) {
    uint32_t a = sh.solid_color >> 24;
    if (a == 0) return;
    uint32_t ia = 255 - a;
    uint32_t sa = a * a;
    uint32_t sr = channel(sh.solid_color, 16) * a;
    uint32_t sg = channel(sh.solid_color, 8) * a;
    uint32_t sb = channel(sh.solid_color, 0) * a;
    uint32_t* row = target_row(sh, y);
    for (int x = x0; x < x1; ++x) {
        uint32_t d = row[x] | sh.store_or;
        row[x] = pack(div255(sa + channel(d, 24) * ia), div255(sr + channel(d, 16) * ia),
                      div255(sg + channel(d, 8) * ia), div255(sb + channel(d, 0) * ia)) |
                 sh.store_or;
    }
}

// A textured span on a power-of-two wrapped texture, the stage result modulate(texture,
// tint), copied or blended source over destination.
template <Filter F, bool Over, bool Tint>
void span_texture(const Shade& sh, int y, int x0, int x1) {
    uint32_t* row = target_row(sh, y);
    double s_row = plane_row(sh.s, y);
    double t_row = plane_row(sh.t, y);
    for (int x = x0; x < x1; ++x) {
        int s = fixed_at(sh.s, s_row, x);
        int t = fixed_at(sh.t, t_row, x);
        uint32_t src = F == Filter::linear ? sample_linear_pow2(sh, s, t) : sample_point_pow2(sh, s, t);
        if (Tint) src = modulate(src, sh.tint);
        if (Over) {
            uint32_t a = src >> 24;
            if (a == 0) continue;
            if (a != 255) src = blend_over(src, row[x] | sh.store_or);
        }
        row[x] = src | sh.store_or;
    }
}

struct FastRow {
    const char* name;
    bool (*applies)(const Shade& sh);
    SpanFn span;
    SpanFn span_tinted;
};

bool solid_copy(const Shade& sh) {
    return sh.solid && (sh.blend_kind == BlendKind::copy ||
                        (sh.blend_kind == BlendKind::over && sh.solid_color >> 24 == 255));
}
bool solid_over(const Shade& sh) { return sh.solid && sh.blend_kind == BlendKind::over; }

template <Filter F, BlendKind B>
bool texture_row(const Shade& sh) {
    return sh.texels != nullptr && sh.tinted && sh.pow2_wrap && sh.filter == F &&
           sh.blend_kind == B;
}

const FastRow FAST_ROWS[] = {
    {"solid_fill", solid_copy, span_solid_fill, span_solid_fill},
    {"solid_over", solid_over, span_solid_over, span_solid_over},
    {"texture_linear_over", texture_row<Filter::linear, BlendKind::over>,
     span_texture<Filter::linear, true, false>, span_texture<Filter::linear, true, true>},
    {"texture_linear_copy", texture_row<Filter::linear, BlendKind::copy>,
     span_texture<Filter::linear, false, false>, span_texture<Filter::linear, false, true>},
    {"texture_point_over", texture_row<Filter::point, BlendKind::over>,
     span_texture<Filter::point, true, false>, span_texture<Filter::point, true, true>},
    {"texture_point_copy", texture_row<Filter::point, BlendKind::copy>,
     span_texture<Filter::point, false, false>, span_texture<Filter::point, false, true>},
};

}  // namespace

void span_general(const Shade& sh, int y, int x0, int x1) {
    uint32_t* row = target_row(sh, y);
    double s_row = 0, t_row = 0;
    if (sh.texels) {
        s_row = plane_row(sh.s, y);
        t_row = plane_row(sh.t, y);
    }
    double c_row[4] = {0, 0, 0, 0};
    if (!sh.flat)
        for (int i = 0; i < 4; ++i) c_row[i] = plane_row(sh.channel[i], y);
    for (int x = x0; x < x1; ++x) {
        uint32_t tex = 0xFFFFFFFFu;
        if (sh.texels) {
            int s = fixed_at(sh.s, s_row, x);
            int t = fixed_at(sh.t, t_row, x);
            tex = sh.filter == Filter::linear ? sample_linear(sh, s, t) : sample_point(sh, s, t);
        }
        uint32_t diffuse = sh.diffuse;
        if (!sh.flat) {
            uint32_t c[4];
            for (int i = 0; i < 4; ++i) c[i] = channel_value(plane_at(sh.channel[i], c_row[i], x));
            diffuse = pack(c[0], c[1], c[2], c[3]);
        }
        uint32_t src = combine(sh, tex, diffuse);
        if (sh.blend) src = blend_general(sh, src, row[x] | sh.store_or);
        row[x] = src | sh.store_or;
    }
}

SpanFn span_select(const Shade& sh, bool fast_paths, const char** name) {
    if (fast_paths) {
        for (const FastRow& row : FAST_ROWS) {
            if (row.applies(sh)) {
                *name = row.name;
                bool white = (sh.tint == 0xFFFFFFFFu);
                return white ? row.span : row.span_tinted;
            }
        }
    }
    *name = "general";
    return span_general;
}
