// The rasteriser: triangle setup, coverage and the walk over spans.
// Positions snap to 1/256 pixel; coverage is decided by exact integer edge functions with
// pixel centres at integer coordinates and the top-left fill rule, so triangles that
// share an edge cover each pixel once. Attributes (texture coordinates, Gouraud colour)
// are planes derived from exact integer data, so two triangles of one plane give the
// same bits; interpolation is linear in screen space (rhw is not used). Every span is
// clipped to the target, and to the tile being shaded, before a pixel is touched.
// Setup makes primitives once; shading walks a primitive's rows inside one tile at a
// time, and every span function computes a pixel from its position alone, so a
// primitive shaded tile by tile gives the pixels of one walk over all its rows.
// The general path is triangle after triangle through the general span. The fast paths
// take two triangles that make an axis-aligned rectangle as that rectangle, two
// triangles of one shade row by row, and choose specialised spans; each gives the
// general path's pixels.
// Limits: vertices beyond +-2^20 pixels, non-finite values, or texture coordinates beyond
// +-2^21 texels make the triangle skip.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/d3d9/d3d9_fast.h"
#include "platform/d3d9/d3d9_raster.h"
#include "platform/d3d9/d3d9_test.h"

namespace {

using i128 = __int128;

constexpr int SUBPIXEL_BITS = 8;
constexpr int64_t SUBPIXEL_ONE = 1 << SUBPIXEL_BITS;
constexpr double GUARD_PIXELS = 1 << 20;
constexpr double TEXCOORD_LIMIT = 1 << 21;
constexpr double UV_ONE = 65536.0;        // vertex texture coordinates in 1/65536 texel
// About BIAS_TEXELS whole texels keep s, t positive; with TEXCOORD_LIMIT they stay below
// 2^31 units.
constexpr int BIAS_TEXELS = 1 << 22;

bool g_fast_paths = true;
D3D9PathUse g_last_path = {"general", "triangle"};

// floor(a / b) and the remainder a - b floor(a / b) (0 <= r < b), for b > 0.
struct FloorDiv {
    int64_t q, r;
};
FloorDiv floor_divmod(int64_t a, int64_t b) {
    const int64_t q = a / b, r = a % b;
    return r < 0 ? FloorDiv{q - 1, r + b} : FloorDiv{q, r};
}
// Whole pixels from subpixels, rounded down and up.
int64_t floor_pixel(int64_t a) { return a >> SUBPIXEL_BITS; }
int64_t ceil_pixel(int64_t a) { return -(-a >> SUBPIXEL_BITS); }

// The draw-level part of every triangle's shade, and what setup needs to know.
struct DrawContext {
    const RasterTarget* target;
    Shade base;
    bool uses_texture;
    bool uses_diffuse;
    bool flat_shading;
    DWORD cull;
    DWORD mag_filter, min_filter;
};

bool reads_arg(DWORD op, DWORD arg1, DWORD arg2, DWORD which) {
    if (op == D3DTOP_DISABLE) return false;
    bool first = op != D3DTOP_SELECTARG2 && (arg1 & 0x7) == which;
    bool second = op != D3DTOP_SELECTARG1 && (arg2 & 0x7) == which;
    return first || second;
}

bool reads_diffuse(DWORD op, DWORD arg1, DWORD arg2) {
    auto diffuse = [](DWORD arg) { return (arg & 0x7) != D3DTA_TEXTURE; };
    return op == D3DTOP_DISABLE || (op != D3DTOP_SELECTARG2 && diffuse(arg1)) ||
           (op != D3DTOP_SELECTARG1 && diffuse(arg2));
}

// The tint t for which the stage result is modulate(texture, t) for every texel, if any.
bool stage_tint(const Shade& sh, uint32_t diffuse, uint32_t* tint) {
    auto part = [&](DWORD op, DWORD a1, DWORD a2, uint32_t mask, uint32_t* out) {
        bool t1 = (a1 & 0x7) == D3DTA_TEXTURE;
        bool t2 = (a2 & 0x7) == D3DTA_TEXTURE;
        if (op == D3DTOP_SELECTARG1 && t1) return *out |= mask, true;
        if (op == D3DTOP_SELECTARG2 && t2) return *out |= mask, true;
        if (op == D3DTOP_MODULATE && t1 != t2) return *out |= diffuse & mask, true;
        return false;
    };
    if (sh.color_op == D3DTOP_DISABLE) return false;
    *tint = 0;
    return part(sh.color_op, sh.color_arg1, sh.color_arg2, 0x00FFFFFFu, tint) &&
           part(sh.alpha_op, sh.alpha_arg1, sh.alpha_arg2, 0xFF000000u, tint);
}

BlendKind blend_kind(const Shade& sh) {
    if (!sh.blend || (sh.src_blend == D3DBLEND_ONE && sh.dst_blend == D3DBLEND_ZERO))
        return BlendKind::copy;
    if (sh.src_blend == D3DBLEND_BOTHSRCALPHA ||
        (sh.src_blend == D3DBLEND_SRCALPHA && sh.dst_blend == D3DBLEND_INVSRCALPHA))
        return BlendKind::over;
    return BlendKind::other;
}

// Whether a draw samples its texture: the stage reads it and there is one.
bool uses_texture(const RasterState& st) {
    bool reads_texture = st.color_op != D3DTOP_DISABLE &&
                         (reads_arg(st.color_op, st.color_arg1, st.color_arg2, D3DTA_TEXTURE) ||
                          reads_arg(st.alpha_op, st.alpha_arg1, st.alpha_arg2, D3DTA_TEXTURE));
    return reads_texture && st.texture.texels != nullptr;
}

DrawContext draw_context(const RasterTarget& target, const RasterState& st) {
    DrawContext dc{};
    dc.target = &target;
    Shade& sh = dc.base;
    sh.pixels = target.pixels;
    sh.pitch = target.pitch;
    sh.store_or = target.has_alpha ? 0u : 0xFF000000u;
    sh.color_op = st.color_op;
    sh.color_arg1 = st.color_arg1;
    sh.color_arg2 = st.color_arg2;
    sh.alpha_op = st.alpha_op;
    sh.alpha_arg1 = st.alpha_arg1;
    sh.alpha_arg2 = st.alpha_arg2;
    sh.blend = st.blend;
    sh.src_blend = st.src_blend;
    sh.dst_blend = st.dst_blend;
    sh.blend_kind = blend_kind(sh);

    bool color_on = st.color_op != D3DTOP_DISABLE;
    dc.uses_texture = uses_texture(st);
    dc.uses_diffuse = !color_on || reads_diffuse(st.color_op, st.color_arg1, st.color_arg2) ||
                      reads_diffuse(st.alpha_op, st.alpha_arg1, st.alpha_arg2);
    dc.flat_shading = st.shade == D3DSHADE_FLAT;  // the first vertex's colour
    dc.cull = st.cull;
    dc.mag_filter = st.mag_filter;
    dc.min_filter = st.min_filter;

    if (dc.uses_texture) {
        const RasterTexture& tex = st.texture;
        sh.texels = tex.texels;
        sh.tex_width = tex.width;
        sh.tex_height = tex.height;
        sh.tex_pitch = tex.pitch;
        sh.alpha_or = tex.alpha_or;
        sh.address_u = st.address_u;
        sh.address_v = st.address_v;
        // Whole periods (twice the side, for mirroring) keep biased coordinates positive.
        sh.bias_u = BIAS_TEXELS / (2 * tex.width) * (2 * tex.width);
        sh.bias_v = BIAS_TEXELS / (2 * tex.height) * (2 * tex.height);
        bool pow2 = (tex.width & (tex.width - 1)) == 0 && (tex.height & (tex.height - 1)) == 0;
        sh.pow2_wrap = pow2 && tex.pitch == tex.width && st.address_u == D3DTADDRESS_WRAP &&
                       st.address_v == D3DTADDRESS_WRAP;
    }
    return dc;
}

// texture: the sides that texture coordinates scale by, none when the draw samples none.
bool prepare(const RasterVertex& in, const RasterTexture* texture, RasterPoint* out) {
    out->ok = false;
    if (!std::isfinite(in.x) || !std::isfinite(in.y) || std::fabs(in.x) > GUARD_PIXELS ||
        std::fabs(in.y) > GUARD_PIXELS)
        return false;
    out->x = std::llrint(static_cast<double>(in.x) * SUBPIXEL_ONE);
    out->y = std::llrint(static_cast<double>(in.y) * SUBPIXEL_ONE);
    out->diffuse = in.diffuse;
    out->u = out->v = 0;
    if (texture != nullptr) {
        double u = static_cast<double>(in.u) * texture->width;
        double v = static_cast<double>(in.v) * texture->height;
        if (!std::isfinite(u) || !std::isfinite(v) || std::fabs(u) > TEXCOORD_LIMIT ||
            std::fabs(v) > TEXCOORD_LIMIT)
            return false;
        out->u = std::llrint(u * UV_ONE);
        out->v = std::llrint(v * UV_ONE);
    }
    out->ok = true;
    return true;
}

int64_t doubled_area(const RasterPoint& a, const RasterPoint& b, const RasterPoint& c) {
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

bool culled(DWORD cull, int64_t area) {
    // Screen y grows downwards, so a positive area is a clockwise triangle on screen.
    if (cull == D3DCULL_CCW) return area < 0;
    if (cull == D3DCULL_CW) return area > 0;
    return false;
}

// A triangle with a positive doubled area d.
struct Tri {
    const RasterPoint* p[3];
    int64_t d;
};

// The nearest double; through a 64-bit integer when the value fits one (the same result,
// without the slow 128-bit conversion).
double to_double(int64_t v) { return static_cast<double>(v); }
double to_double(i128 v) {
    int64_t narrow = static_cast<int64_t>(v);
    return narrow == v ? static_cast<double>(narrow) : static_cast<double>(v);
}

// Products and differences in 64 bits, true when they overflow, or in 128 bits, which
// hold every plane term.
bool mul_overflows(int64_t a, int64_t b, int64_t* r) { return __builtin_mul_overflow(a, b, r); }
bool sub_overflows(int64_t a, int64_t b, int64_t* r) { return __builtin_sub_overflow(a, b, r); }
bool mul_overflows(i128 a, i128 b, i128* r) { return *r = a * b, false; }
bool sub_overflows(i128 a, i128 b, i128* r) { return *r = a - b, false; }

// The plane of an attribute with integer vertex values a0..a2 at subpixel point (X, Y):
// (c + nx X + ny Y) / d, with d the triangle's doubled area.
template <typename T>
struct PlaneTerms {
    T c, nx, ny;
};

// False when a term does not fit T. The steps run in order, each reading the ones before it.
template <typename T>
bool plane_terms(const Tri& t, int64_t a0, int64_t a1, int64_t a2, PlaneTerms<T>* out) {
    const RasterPoint& v0 = *t.p[0];
    const RasterPoint& v1 = *t.p[1];
    const RasterPoint& v2 = *t.p[2];
    const T da1 = a1 - a0, da2 = a2 - a0;
    T p[6];
    return !(mul_overflows(da1, T{v2.y - v0.y}, &p[0]) || mul_overflows(da2, T{v1.y - v0.y}, &p[1]) ||
             sub_overflows(p[0], p[1], &out->nx) || mul_overflows(da2, T{v1.x - v0.x}, &p[2]) ||
             mul_overflows(da1, T{v2.x - v0.x}, &p[3]) || sub_overflows(p[2], p[3], &out->ny) ||
             mul_overflows(T{a0}, T{t.d}, &p[4]) || mul_overflows(out->nx, T{v0.x}, &p[5]) ||
             sub_overflows(p[4], p[5], &p[4]) || mul_overflows(out->ny, T{v0.y}, &p[5]) ||
             sub_overflows(p[4], p[5], &out->c));
}

// The attribute's plane in pixels: its value is the interpolated integer times scale
// plus offset.
Plane make_plane(const Tri& t, int64_t a0, int64_t a1, int64_t a2, double scale, double offset) {
    PlaneTerms<i128> p;
    plane_terms(t, a0, a1, a2, &p);
    double d = static_cast<double>(t.d);
    return {to_double(p.c) / d * scale + offset, to_double(p.nx) * SUBPIXEL_ONE / d * scale,
            to_double(p.ny) * SUBPIXEL_ONE / d * scale};
}

i128 floor_div(i128 a, int64_t b) {
    i128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// floor(a 2^shift / d) modulo 2^64, for d > 0. With a = q d + r (0 <= r < d) that is
// q 2^shift + floor(r 2^shift / d): two 64-bit divisions when a fits 64 bits and
// r 2^shift does (d < 2^(64 - shift)), as for every triangle of moderate size; one
// 128-bit division otherwise.
uint64_t floor_div_shifted(int64_t a, int shift, int64_t d) {
    if ((d >> (64 - shift)) == 0) {
        const FloorDiv f = floor_divmod(a, d);
        return (static_cast<uint64_t>(f.q) << shift) + (static_cast<uint64_t>(f.r) << shift) / static_cast<uint64_t>(d);
    }
    return static_cast<uint64_t>(floor_div(i128{a} << shift, d));
}
uint64_t floor_div_shifted(i128 a, int shift, int64_t d) {
    const int64_t narrow = static_cast<int64_t>(a);
    if (narrow == a) return floor_div_shifted(narrow, shift, d);
    return static_cast<uint64_t>(floor_div(a << shift, d));
}

// A texture coordinate's plane from vertex values in 1/65536 texel: 1/256-texel units
// plus offset units. The terms are floored at 1/2^32 unit (they stay below 2^123), so a
// sum falls short of the exact value by less than 1 + x + y of those; c gains
// COORD_ROUNDING of them, so that an exact coordinate comes out exact for any pixel of a
// target below 2^16 pixels a side.
constexpr int UV_TO_COORD_SHIFT = COORD_PLANE_BITS - (16 - TEXEL_FRACTION_BITS);  // from 1/65536 texel
constexpr uint64_t COORD_ROUNDING = uint64_t{1} << 17;
constexpr uint64_t COORD_HALF = uint64_t{1} << (COORD_PLANE_BITS - 1);

template <typename T>
CoordPlane make_coord_plane(const PlaneTerms<T>& p, int64_t d, int64_t offset) {
    return {floor_div_shifted(p.c, UV_TO_COORD_SHIFT, d) + (static_cast<uint64_t>(offset) << COORD_PLANE_BITS) +
                COORD_ROUNDING,
            floor_div_shifted(p.nx, UV_TO_COORD_SHIFT + SUBPIXEL_BITS, d),
            floor_div_shifted(p.ny, UV_TO_COORD_SHIFT + SUBPIXEL_BITS, d)};
}

// The planes s and t from the terms of u and v, and the filter they sample with.
template <typename T>
Filter coord_planes(const DrawContext& dc, const Tri& t, const PlaneTerms<T>& u, const PlaneTerms<T>& v,
                    CoordPlane* s, CoordPlane* tc) {
    // Texel centres at integers: the -0.5 texel, plus the positive bias.
    *s = make_coord_plane(u, t.d, int64_t{dc.base.bias_u} * TEXEL_ONE - TEXEL_ONE / 2);
    *tc = make_coord_plane(v, t.d, int64_t{dc.base.bias_v} * TEXEL_ONE - TEXEL_ONE / 2);
    // Magnification when a pixel step covers at most one texel, as the affine map
    // has one level of detail over the whole triangle.
    double step = SUBPIXEL_ONE / static_cast<double>(t.d) * TEXEL_ONE / UV_ONE;
    double ux = to_double(u.nx) * step, uy = to_double(u.ny) * step;
    double vx = to_double(v.nx) * step, vy = to_double(v.ny) * step;
    double limit = static_cast<double>(TEXEL_ONE) * TEXEL_ONE;
    bool magnify = ux * ux + vx * vx <= limit && uy * uy + vy * vy <= limit;
    DWORD f = magnify ? dc.mag_filter : dc.min_filter;
    if (f < D3DTEXF_LINEAR) return Filter::point;
    // Bilinear weights take the coordinate rounded to the nearest 1/256 texel, half a
    // unit up; point sampling keeps it floored, which picks the nearest texel exactly.
    s->c += COORD_HALF;
    tc->c += COORD_HALF;
    return Filter::linear;
}

// A triangle's texture planes s and t, and the filter it samples with; in 64-bit
// arithmetic where its terms fit.
Filter texture_planes(const DrawContext& dc, const Tri& t, CoordPlane* s, CoordPlane* tc) {
    const RasterPoint &p0 = *t.p[0], &p1 = *t.p[1], &p2 = *t.p[2];
    PlaneTerms<int64_t> u, v;
    if (plane_terms(t, p0.u, p1.u, p2.u, &u) && plane_terms(t, p0.v, p1.v, p2.v, &v))
        return coord_planes(dc, t, u, v, s, tc);
    PlaneTerms<i128> wide_u, wide_v;
    plane_terms(t, p0.u, p1.u, p2.u, &wide_u);
    plane_terms(t, p0.v, p1.v, p2.v, &wide_v);
    return coord_planes(dc, t, wide_u, wide_v, s, tc);
}

// Whether a triangle's diffuse is one colour (the first vertex's; flat shading takes it
// too).
bool flat_diffuse(const DrawContext& dc, const Tri& t) {
    return !dc.uses_diffuse || dc.flat_shading ||
           (t.p[0]->diffuse == t.p[1]->diffuse && t.p[1]->diffuse == t.p[2]->diffuse);
}

// The shade of one triangle (or of a rectangle, through its first triangle).
void triangle_shade(const DrawContext& dc, const Tri& t, Shade* out) {
    Shade& sh = *out;
    sh = dc.base;
    sh.flat = flat_diffuse(dc, t);
    sh.diffuse = t.p[0]->diffuse;
    if (!sh.flat) {
        uint32_t c0 = t.p[0]->diffuse, c1 = t.p[1]->diffuse, c2 = t.p[2]->diffuse;
        for (int i = 0; i < 4; ++i) {
            int shift = 24 - 8 * i;
            sh.channel[i] = make_plane(t, channel(c0, shift), channel(c1, shift),
                                       channel(c2, shift), 1.0, 0.5);
        }
    }
    if (dc.uses_texture) {
        sh.filter = texture_planes(dc, t, &sh.s, &sh.t);
        sh.solid = false;
        sh.tinted = stage_tint(sh, sh.diffuse, &sh.tint) && sh.flat;
        // An opaque texture under an opaque tint: source over destination is the source.
        if (sh.tinted && sh.blend_kind == BlendKind::over && sh.alpha_or == 0xFF000000u &&
            sh.tint >> 24 == 0xFF)
            sh.blend_kind = BlendKind::copy;
    } else {
        sh.texels = nullptr;
        sh.solid = sh.flat;
        sh.solid_color = combine(sh, 0xFFFFFFFFu, sh.diffuse);
        sh.tinted = false;
    }
}

// The bound that edge s-e puts on row y (see RasterBound). A pixel centre (x, y) is inside
// the edge when dx (256 y - sy) - dy (256 x - sx) >= bias, with bias 0 for top and left
// edges and 1 for the others; that is k x + n >= 0 with k = -256 dy and
// n = dx (256 y - sy) + dy sx - bias: x >= -floor(n / |k|) for k > 0 (left edges),
// x <= floor(n / |k|) for k < 0 (right edges).
RasterBound edge_bound(const RasterPoint& s, const RasterPoint& e, int64_t y) {
    const int64_t dx = e.x - s.x, dy = e.y - s.y;
    const bool left = dy < 0;
    const int64_t n = dx * (y * SUBPIXEL_ONE - s.y) + dy * s.x - (left ? 0 : 1);
    const int64_t step = dx * SUBPIXEL_ONE;
    const int64_t d = SUBPIXEL_ONE * (left ? -dy : dy);
    const FloorDiv q = floor_divmod(n, d), step_q = floor_divmod(step, d);
    return {left ? -q.q : q.q, left ? -step_q.q - 1 : step_q.q + 1, q.r - d, step_q.r, d};
}

// Inside a triangle: every edge function >= 0, a centre on an edge counting only for top
// edges (horizontal, interior below) and left edges (interior to the right). A row's
// pixels lie between the left edges' bounds and the right edges'; of a side's two edges,
// the one whose height range holds the row is the tighter bound (the triangle is
// convex), so each row takes one edge a side, switching at the middle vertex. A
// horizontal edge takes no bound: a top one admits every row of the triangle, a bottom
// one only those above it.
// False when the triangle is degenerate, culled, outside the target or without rows;
// else t holds it with its vertices in clockwise order from a.
bool triangle_setup(const DrawContext& dc, const RasterPoint* a, const RasterPoint* b,
                    const RasterPoint* c, RasterTriangle* tri, Tri* t) {
    int64_t d = doubled_area(*a, *b, *c);
    if (d == 0 || culled(dc.cull, d)) return false;
    if (d < 0) {
        std::swap(b, c);
        d = -d;
    }
    // Edge i runs from p[i] to p[i + 1].
    const RasterPoint* p[4] = {a, b, c, a};
    // Each side's edges (left, then right), the top one first.
    int side[2][2], sides[2] = {0, 0};
    const RasterTarget& target = *dc.target;
    int64_t y_first = std::max<int64_t>(ceil_pixel(std::min({a->y, b->y, c->y})), 0);
    int64_t y_last = std::min<int64_t>(floor_pixel(std::max({a->y, b->y, c->y})), target.height - 1);
    for (int i = 0; i < 3; ++i) {
        const RasterPoint& s = *p[i];
        const RasterPoint& e = *p[i + 1];
        if (e.y == s.y) {
            if (e.x < s.x) y_last = std::min(y_last, ceil_pixel(s.y) - 1);
            continue;
        }
        const int k = e.y < s.y ? 0 : 1;
        side[k][sides[k]++] = i;
    }
    const int64_t x_min = ceil_pixel(std::min({a->x, b->x, c->x}));
    const int64_t x_max = floor_pixel(std::max({a->x, b->x, c->x}));
    const int64_t x_first = std::max<int64_t>(x_min, 0);
    const int64_t x_last = std::min<int64_t>(x_max, target.width - 1);
    if (y_first > y_last || x_first > x_last) return false;
    tri->x_cut = x_first != x_min || x_last != x_max;
    tri->y_first = static_cast<int>(y_first);
    tri->y_last = static_cast<int>(y_last);
    tri->x_first = static_cast<int>(x_first);
    tri->x_last = static_cast<int>(x_last);
    tri->y_switch = tri->y_last + 1;
    tri->second_upper = false;
    auto top = [&](int i) { return std::min(p[i]->y, p[i + 1]->y); };
    auto bound = [&](int i, int64_t y) { return edge_bound(*p[i], *p[i + 1], y); };
    RasterBound* first[2] = {&tri->lower, &tri->upper};
    for (int k = 0; k < 2; ++k) {
        int* e = side[k];
        if (sides[k] == 2 && top(e[1]) < top(e[0])) std::swap(e[0], e[1]);
        // The middle vertex is the second edge's top.
        const int64_t y_switch = sides[k] == 2 ? ceil_pixel(top(e[1])) : y_last + 1;
        if (y_switch <= y_first) {
            *first[k] = bound(e[1], y_first);
            continue;
        }
        *first[k] = bound(e[0], y_first);
        if (y_switch <= y_last) {
            tri->y_switch = static_cast<int>(y_switch);
            tri->second_upper = k == 1;
            tri->second = bound(e[1], y_switch);
        }
    }
    *t = Tri{{a, b, c}, d};
    return true;
}

// The bound at this row, then one row on; no branch, as carries follow no pattern.
template <bool Left>
int64_t bound_next(RasterBound& b) {
    const int64_t now = b.v;
    b.e += b.step_m;
    const int64_t no_carry = b.e >> 63;
    b.e -= b.d & ~no_carry;
    b.v += b.step + (Left ? -no_carry : no_carry);
    return now;
}

// The bound rows further on: one division, none for the same row.
template <bool Left>
RasterBound bound_after(RasterBound b, int64_t rows) {
    if (rows == 0) return b;
    const uint64_t m = static_cast<uint64_t>(b.e + b.d) + static_cast<uint64_t>(rows * b.step_m);
    const uint64_t d = static_cast<uint64_t>(b.d);
    const int64_t carries = static_cast<int64_t>(m / d);
    b.e = static_cast<int64_t>(m % d) - b.d;
    b.v += Left ? rows * (b.step + 1) - carries : rows * (b.step - 1) + carries;
    return b;
}

// A triangle's rows from row y on, clipped to the columns left..right (inclusive).
struct RowWalk {
    RasterBound lower, upper;
    int64_t left, right;

    void start(const RasterTriangle& t, int y, int clip_left, int clip_right) {
        left = std::max(t.x_first, clip_left);
        right = std::min(t.x_last, clip_right);
        const int64_t rows = y - t.y_first;
        const bool switched = y >= t.y_switch;
        lower = switched && !t.second_upper ? bound_after<true>(t.second, y - t.y_switch)
                                            : bound_after<true>(t.lower, rows);
        upper = switched && t.second_upper ? bound_after<false>(t.second, y - t.y_switch)
                                           : bound_after<false>(t.upper, rows);
    }

    // At the triangle's y_switch.
    void take_second(const RasterTriangle& t) { (t.second_upper ? upper : lower) = t.second; }

    // The next row's pixels lo <= x < hi (empty when hi <= lo). Clip: the columns
    // left..right cut the triangle; otherwise every pixel of a row lies inside them.
    template <bool Clip>
    void next_row(int* lo, int* hi) {
        const int64_t l = Clip ? std::max(left, bound_next<true>(lower)) : bound_next<true>(lower);
        const int64_t h = Clip ? std::min(right, bound_next<false>(upper)) : bound_next<false>(upper);
        *lo = static_cast<int>(l);
        *hi = static_cast<int>(h + 1);
    }

    // The next rows' pixels, lo[i] <= x < hi[i].
    template <bool Clip>
    void rows(int count, int* lo, int* hi) {
        for (int i = 0; i < count; ++i) next_row<Clip>(&lo[i], &hi[i]);
    }
};

void box_of(RasterPrimitive* p, const RasterTriangle& t) {
    p->left = t.x_first;
    p->top = t.y_first;
    p->right = t.x_last + 1;
    p->bottom = t.y_last + 1;
}

bool setup_triangle(const DrawContext& dc, const RasterPoint* a, const RasterPoint* b,
                    const RasterPoint* c, std::vector<RasterPrimitive>* out) {
    RasterPrimitive& p = out->emplace_back();
    Tri t;
    if (!triangle_setup(dc, a, b, c, &p.triangles[0], &t)) {
        out->pop_back();
        return false;
    }
    triangle_shade(dc, t, &p.shade);
    p.geometry = RasterGeometry::triangle;
    p.span = span_select(p.shade, g_fast_paths, &p.row);
    box_of(&p, p.triangles[0]);
    return true;
}

// Two triangles of one draw rasterised together, row by row: in each row the first
// triangle's span, then the second's, which is the order every pixel sees when they
// are drawn one after the other. They share one shade when the second's differs only in
// its texture planes (s1, t1) and takes the same span function; else nothing is added
// and false returned.
bool setup_pair(const DrawContext& dc, const RasterPoint* const* a, const RasterPoint* const* b,
                std::vector<RasterPrimitive>* out) {
    RasterPrimitive& p = out->emplace_back();
    Tri first, second_tri;
    bool ok = triangle_setup(dc, a[0], a[1], a[2], &p.triangles[0], &first) &&
              triangle_setup(dc, b[0], b[1], b[2], &p.triangles[1], &second_tri);
    Shade& sh = p.shade;
    if (ok) {
        triangle_shade(dc, first, &sh);
        // A flat diffuse of one colour leaves the texture planes and the filter as all that
        // can differ.
        ok = sh.flat && flat_diffuse(dc, second_tri) && sh.diffuse == second_tri.p[0]->diffuse;
    }
    if (ok) {
        p.span = span_select(sh, g_fast_paths, &p.row);
        if (dc.uses_texture) ok = texture_planes(dc, second_tri, &sh.s1, &sh.t1) == sh.filter;
        // Other planes may take another span function.
        if (ok && !(sh.s1 == sh.s && sh.t1 == sh.t)) {
            Shade second = sh;
            second.s = sh.s1;
            second.t = sh.t1;
            const char* second_row = nullptr;
            ok = span_select(second, g_fast_paths, &second_row) == p.span;
        }
    }
    if (!ok) {
        out->pop_back();
        return false;
    }
    p.geometry = RasterGeometry::pair;
    p.one_plane = sh.s1 == sh.s && sh.t1 == sh.t;
    const RasterTriangle& t0 = p.triangles[0];
    const RasterTriangle& t1 = p.triangles[1];
    p.left = std::min(t0.x_first, t1.x_first);
    p.top = std::min(t0.y_first, t1.y_first);
    p.right = std::max(t0.x_last, t1.x_last) + 1;
    p.bottom = std::max(t0.y_last, t1.y_last) + 1;
    return true;
}

// Two triangles that share a diagonal and together make an axis-aligned rectangle with
// attributes on one plane: o1 and o2 are the corners off the diagonal s1-s2.
bool rectangle_pair(const DrawContext& dc, const RasterPoint* v, const uint32_t* t1,
                    const uint32_t* t2, int64_t box[4]) {
    int shared = 0;
    uint32_t o1 = 0, o2 = 0;
    for (int i = 0; i < 3; ++i) {
        bool in_t2 = t1[i] == t2[0] || t1[i] == t2[1] || t1[i] == t2[2];
        if (in_t2) ++shared; else o1 = t1[i];
        bool in_t1 = t2[i] == t1[0] || t2[i] == t1[1] || t2[i] == t1[2];
        if (!in_t1) o2 = t2[i];
    }
    if (shared != 2) return false;
    uint32_t s[2];
    int n = 0;
    for (int i = 0; i < 3; ++i) if (t1[i] != o1) s[n++] = t1[i];
    const RasterPoint &a = v[o1], &b = v[o2], &c = v[s[0]], &d = v[s[1]];
    if (!a.ok || !b.ok || !c.ok || !d.ok) return false;
    if (a.x == b.x || a.y == b.y) return false;
    bool corners = (c.x == a.x && c.y == b.y && d.x == b.x && d.y == a.y) ||
                   (c.x == b.x && c.y == a.y && d.x == a.x && d.y == b.y);
    if (!corners) return false;
    if (a.u + b.u != c.u + d.u || a.v + b.v != c.v + d.v) return false;
    if (dc.uses_diffuse && !(a.diffuse == b.diffuse && a.diffuse == c.diffuse && a.diffuse == d.diffuse))
        return false;
    int64_t d1 = doubled_area(v[t1[0]], v[t1[1]], v[t1[2]]);
    int64_t d2 = doubled_area(v[t2[0]], v[t2[1]], v[t2[2]]);
    if ((d1 > 0) != (d2 > 0)) return false;
    box[0] = std::min(a.x, b.x);
    box[1] = std::min(a.y, b.y);
    box[2] = std::max(a.x, b.x);
    box[3] = std::max(a.y, b.y);
    return true;
}

// The rectangle covers centres with left <= x < right and top <= y < bottom, which is
// what its two triangles cover under the fill rule.
void setup_rectangle(const DrawContext& dc, const RasterPoint* v, const uint32_t* t1,
                     const int64_t box[4], std::vector<RasterPrimitive>* out) {
    const RasterPoint *a = &v[t1[0]], *b = &v[t1[1]], *c = &v[t1[2]];
    int64_t d = doubled_area(*a, *b, *c);
    if (culled(dc.cull, d)) return;
    if (d < 0) {
        std::swap(b, c);
        d = -d;
    }
    const RasterTarget& target = *dc.target;
    int64_t x0 = std::max<int64_t>(ceil_pixel(box[0]), 0);
    int64_t y0 = std::max<int64_t>(ceil_pixel(box[1]), 0);
    int64_t x1 = std::min<int64_t>(ceil_pixel(box[2]), target.width);
    int64_t y1 = std::min<int64_t>(ceil_pixel(box[3]), target.height);
    if (x0 >= x1 || y0 >= y1) return;
    RasterPrimitive& p = out->emplace_back();
    p.geometry = RasterGeometry::rectangle;
    p.left = static_cast<int>(x0);
    p.top = static_cast<int>(y0);
    p.right = static_cast<int>(x1);
    p.bottom = static_cast<int>(y1);
    triangle_shade(dc, Tri{{a, b, c}, d}, &p.shade);
    p.span = span_select(p.shade, true, &p.row);
}

// Spans gathered for one span function call, handed over when the buffer fills: a walk
// asks for room for a batch of rows, writes its spans and says where they end.
class SpanSink {
public:
    static constexpr int CAPACITY = 256;
    SpanSink(const Shade& sh, SpanFn fn) : sh_(sh), fn_(fn) {}
    ~SpanSink() { flush(); }
    Span* room(int count) {
        if (end_ + count > spans_ + CAPACITY) flush();
        return end_;
    }
    void filled(Span* end) { end_ = end; }

private:
    void flush() {
        if (end_ > spans_) fn_(sh_, spans_, static_cast<int>(end_ - spans_));
        end_ = spans_;
    }
    const Shade& sh_;
    SpanFn fn_;
    Span spans_[CAPACITY];
    Span* end_ = spans_;
};

// Rows a walk goes at a time; each gives at most two spans.
constexpr int BATCH = 32;
static_assert(2 * BATCH <= SpanSink::CAPACITY);

// Rows y..end-1 of one triangle's walk; from split on (split_at_lo: all of it) a span
// takes the second planes.
template <bool Clip>
void single_rows(RowWalk* walk, int y, int end, bool split_at_lo, SpanSink* sink) {
    RowWalk& w = *walk;
    while (y < end) {
        const int count = std::min(BATCH, end - y);
        Span* out = sink->room(count);
        for (int i = 0; i < count; ++i, ++y) {
            int lo, hi;
            w.next_row<Clip>(&lo, &hi);
            if (lo < hi) *out++ = Span{y, lo, hi, split_at_lo ? lo : hi};
        }
        sink->filled(out);
    }
}

// Rows y..end-1 of both walks of a pair: in each the first triangle's span, then the
// second's. Adjacent spans (the two halves of a quad) merge into one span split where
// the second begins, unsplit when both are on one plane, which also merges them in
// either order. The first walk goes a batch of rows ahead, then the second, each on
// its own.
template <bool Clip>
void pair_rows(RowWalk* walks, int y, int end, bool one_plane, SpanSink* sink) {
    int lo0[BATCH], hi0[BATCH];
    RowWalk& second = walks[1];
    while (y < end) {
        const int count = std::min(BATCH, end - y);
        walks[0].rows<Clip>(count, lo0, hi0);
        Span* out = sink->room(2 * count);
        for (int i = 0; i < count; ++i, ++y) {
            int lo1, hi1;
            second.next_row<Clip>(&lo1, &hi1);
            const bool first_in = lo0[i] < hi0[i], second_in = lo1 < hi1;
            if (first_in && second_in) {
                if (hi0[i] == lo1) {
                    *out++ = Span{y, lo0[i], hi1, one_plane ? hi1 : lo1};
                    continue;
                }
                if (one_plane && hi1 == lo0[i]) {
                    *out++ = Span{y, lo1, hi0[i], hi0[i]};
                    continue;
                }
            }
            if (first_in) *out++ = Span{y, lo0[i], hi0[i], hi0[i]};
            if (second_in) *out++ = Span{y, lo1, hi1, one_plane ? hi1 : lo1};
        }
        sink->filled(out);
    }
}

// The rows of a triangle or pair from from[i] to end[i] - 1 for each, in runs over which
// the same triangles are present and no side switches edges.
template <bool Clip>
void walk_runs(const RasterPrimitive& p, RowWalk* walk, const int* from, const int* end, int y1,
               SpanSink* sink) {
    const int switch_at[2] = {p.triangles[0].y_switch, p.triangles[1].y_switch};
    for (int y = std::min(from[0], from[1]); y < y1;) {
        int run_end = y1;
        bool in[2];
        for (int i = 0; i < 2; ++i) {
            in[i] = from[i] <= y && y < end[i];
            if (in[i]) {
                if (y == switch_at[i] && y > from[i]) walk[i].take_second(p.triangles[i]);
                run_end = std::min(run_end, switch_at[i] > y ? std::min(switch_at[i], end[i]) : end[i]);
            } else if (from[i] > y) {
                run_end = std::min(run_end, from[i]);
            }
        }
        if (in[0] && in[1]) {
            pair_rows<Clip>(walk, y, run_end, p.one_plane, sink);
        } else if (in[0]) {
            single_rows<Clip>(&walk[0], y, run_end, false, sink);
        } else if (in[1]) {
            single_rows<Clip>(&walk[1], y, run_end, !p.one_plane, sink);
        }
        y = run_end;
    }
}

}  // namespace

void raster_prepare(const RasterState& state, const RasterVertex* vertices, int count,
                    RasterPoint* points) {
    const RasterTexture* texture = uses_texture(state) ? &state.texture : nullptr;
    for (int i = 0; i < count; ++i) prepare(vertices[i], texture, &points[i]);
}

void raster_setup(const RasterTarget& target, const RasterState& state, const RasterPoint* points,
                  const uint32_t* triangles, int count, std::vector<RasterPrimitive>* out) {
    DrawContext dc = draw_context(target, state);
    const RasterPoint* v = points;
    auto usable = [&](const uint32_t* t) { return v[t[0]].ok && v[t[1]].ok && v[t[2]].ok; };
    for (int i = 0; i < count; ++i) {
        const uint32_t* t = triangles + 3 * i;
        if (g_fast_paths && i + 1 < count) {
            int64_t box[4];
            if (rectangle_pair(dc, v, t, t + 3, box)) {
                setup_rectangle(dc, v, t, box, out);
                ++i;
                continue;
            }
            const RasterPoint* first[3] = {&v[t[0]], &v[t[1]], &v[t[2]]};
            const RasterPoint* second[3] = {&v[t[3]], &v[t[4]], &v[t[5]]};
            if (usable(t) && usable(t + 3) && setup_pair(dc, first, second, out)) {
                ++i;
                continue;
            }
        }
        if (usable(t)) setup_triangle(dc, &v[t[0]], &v[t[1]], &v[t[2]], out);
    }
}

RasterPrimitive raster_fill(const RasterTarget& target, int left, int top, int right, int bottom,
                            uint32_t color) {
    RasterPrimitive p{};
    p.geometry = RasterGeometry::fill;
    p.left = left;
    p.top = top;
    p.right = right;
    p.bottom = bottom;
    p.shade.pixels = target.pixels;
    p.shade.pitch = target.pitch;
    p.shade.solid_color = color | (target.has_alpha ? 0u : 0xFF000000u);
    return p;
}

void raster_shade(const RasterPrimitive& p, int left, int top, int right, int bottom) {
    const int x0 = std::max(left, p.left), x1 = std::min(right, p.right);
    const int y0 = std::max(top, p.top), y1 = std::min(bottom, p.bottom);
    if (x0 >= x1 || y0 >= y1) return;
    if (p.geometry == RasterGeometry::fill) {
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = p.shade.pixels + static_cast<size_t>(y) * p.shade.pitch;
            std::fill(row + x0, row + x1, p.shade.solid_color);
        }
        return;
    }
    SpanSink sink(p.shade, p.span);
    if (p.geometry == RasterGeometry::rectangle) {
        for (int y = y0; y < y1;) {
            Span* out = sink.room(BATCH);
            for (const int end = std::min(y1, y + BATCH); y < end; ++y) *out++ = Span{y, x0, x1, x1};
            sink.filled(out);
        }
        return;
    }
    const int triangles = p.geometry == RasterGeometry::pair ? 2 : 1;
    RowWalk walk[2];
    int from[2] = {y1, y1}, end[2] = {y1, y1};
    bool clip = false;
    for (int i = 0; i < triangles; ++i) {
        const RasterTriangle& t = p.triangles[i];
        from[i] = std::max(y0, t.y_first);
        end[i] = std::max(from[i], std::min(y1, t.y_last + 1));
        clip = clip || t.x_cut || x0 > t.x_first || x1 <= t.x_last;
        if (from[i] < end[i]) walk[i].start(t, from[i], x0, x1 - 1);
    }
    if (clip) {
        walk_runs<true>(p, walk, from, end, y1, &sink);
    } else {
        walk_runs<false>(p, walk, from, end, y1, &sink);
    }
}

void raster_note_drawn(const RasterPrimitive& p) {
    static const char* const GEOMETRY[] = {"fill", "rectangle", "triangle", "pair"};
    if (p.geometry != RasterGeometry::fill)
        g_last_path = {p.row, GEOMETRY[static_cast<int>(p.geometry)]};
}

void d3d9_test_set_fast_paths(bool enabled) { g_fast_paths = enabled; }
bool d3d9_test_set_avx2(bool allowed) {
    span_allow_avx2(allowed);
    return avx2_available();
}
D3D9PathUse d3d9_test_last_path() { return g_last_path; }
