// The rasteriser: triangle setup, coverage and the walk over spans.
// Positions snap to 1/256 pixel; coverage is decided by exact integer edge functions with
// pixel centres at integer coordinates and the top-left fill rule, so triangles that
// share an edge cover each pixel once. Attributes (texture coordinates, Gouraud colour)
// are planes derived from exact integer data, so two triangles of one plane give the
// same bits; interpolation is linear in screen space (rhw is not used). Every span is
// clipped to the target before a pixel is touched.
// The general path draws triangle after triangle through the general span. The fast
// paths draw two triangles that make an axis-aligned rectangle as that rectangle, two
// triangles of one shade row by row, and choose specialised spans; each gives the
// general path's pixels. Large primitives are shaded by the worker threads.
// Limits: vertices beyond +-2^20 pixels, non-finite values, or texture coordinates beyond
// +-2^22 texels make the triangle skip.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/d3d9/d3d9_fast.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9/d3d9_workers.h"

namespace {

using i128 = __int128;

constexpr int SUBPIXEL_BITS = 8;
constexpr int64_t SUBPIXEL_ONE = 1 << SUBPIXEL_BITS;
constexpr double GUARD_PIXELS = 1 << 20;
constexpr double TEXCOORD_LIMIT = 1 << 22;
constexpr double UV_ONE = 65536.0;        // vertex texture coordinates in 1/65536 texel
constexpr int BIAS_TEXELS = 1 << 23;      // about this many whole texels keep s, t positive

bool g_fast_paths = true;
D3D9PathUse g_last_path = {"general", "triangle"};

// A vertex in the integer form that setup works on.
struct Prepared {
    int64_t x, y;  // 1/256 pixel
    int64_t u, v;  // 1/65536 texel
    uint32_t diffuse;
    bool ok;
};

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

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
    bool reads_texture =
        color_on && (reads_arg(st.color_op, st.color_arg1, st.color_arg2, D3DTA_TEXTURE) ||
                     reads_arg(st.alpha_op, st.alpha_arg1, st.alpha_arg2, D3DTA_TEXTURE));
    dc.uses_texture = reads_texture && st.texture != nullptr;
    dc.uses_diffuse = !color_on || reads_diffuse(st.color_op, st.color_arg1, st.color_arg2) ||
                      reads_diffuse(st.alpha_op, st.alpha_arg1, st.alpha_arg2);
    dc.flat_shading = st.shade == D3DSHADE_FLAT;  // the first vertex's colour
    dc.cull = st.cull;
    dc.mag_filter = st.mag_filter;
    dc.min_filter = st.min_filter;

    if (dc.uses_texture) {
        const RasterTexture& tex = *st.texture;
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

bool prepare(const RasterVertex& in, const DrawContext& dc, Prepared* out) {
    out->ok = false;
    if (!std::isfinite(in.x) || !std::isfinite(in.y) || std::fabs(in.x) > GUARD_PIXELS ||
        std::fabs(in.y) > GUARD_PIXELS)
        return false;
    out->x = std::llrint(static_cast<double>(in.x) * SUBPIXEL_ONE);
    out->y = std::llrint(static_cast<double>(in.y) * SUBPIXEL_ONE);
    out->diffuse = in.diffuse;
    out->u = out->v = 0;
    if (dc.uses_texture) {
        double u = static_cast<double>(in.u) * dc.base.tex_width;
        double v = static_cast<double>(in.v) * dc.base.tex_height;
        if (!std::isfinite(u) || !std::isfinite(v) || std::fabs(u) > TEXCOORD_LIMIT ||
            std::fabs(v) > TEXCOORD_LIMIT)
            return false;
        out->u = std::llrint(u * UV_ONE);
        out->v = std::llrint(v * UV_ONE);
    }
    out->ok = true;
    return true;
}

int64_t doubled_area(const Prepared& a, const Prepared& b, const Prepared& c) {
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
    const Prepared* p[3];
    int64_t d;
};

// The nearest double; through a 64-bit integer when the value fits one (the same result,
// without the slow 128-bit conversion).
double to_double(i128 v) {
    int64_t narrow = static_cast<int64_t>(v);
    return narrow == v ? static_cast<double>(narrow) : static_cast<double>(v);
}

// The plane of an attribute with integer vertex values a0..a2; its value is the
// interpolated integer times scale plus offset.
Plane make_plane(const Tri& t, int64_t a0, int64_t a1, int64_t a2, double scale, double offset) {
    const Prepared& v0 = *t.p[0];
    const Prepared& v1 = *t.p[1];
    const Prepared& v2 = *t.p[2];
    i128 da1 = a1 - a0;
    i128 da2 = a2 - a0;
    i128 nx = da1 * (v2.y - v0.y) - da2 * (v1.y - v0.y);
    i128 ny = da2 * (v1.x - v0.x) - da1 * (v2.x - v0.x);
    i128 c = static_cast<i128>(a0) * t.d - nx * v0.x - ny * v0.y;
    double d = static_cast<double>(t.d);
    Plane plane;
    plane.c = to_double(c) / d * scale + offset;
    plane.gx = to_double(nx) * SUBPIXEL_ONE / d * scale;
    plane.gy = to_double(ny) * SUBPIXEL_ONE / d * scale;
    return plane;
}

// The shade of one triangle (or of a rectangle, through its first triangle).
Shade triangle_shade(const DrawContext& dc, const Tri& t, uint32_t first_diffuse) {
    Shade sh = dc.base;
    uint32_t c0 = t.p[0]->diffuse, c1 = t.p[1]->diffuse, c2 = t.p[2]->diffuse;
    sh.flat = !dc.uses_diffuse || dc.flat_shading || (c0 == c1 && c1 == c2);
    sh.diffuse = dc.flat_shading ? first_diffuse : c0;
    if (!sh.flat) {
        for (int i = 0; i < 4; ++i) {
            int shift = 24 - 8 * i;
            sh.channel[i] = make_plane(t, channel(c0, shift), channel(c1, shift),
                                       channel(c2, shift), 1.0, 0.5);
        }
    }
    if (dc.uses_texture) {
        // Texel centres at integers: the -0.5 texel, plus the positive bias.
        sh.s = make_plane(t, t.p[0]->u, t.p[1]->u, t.p[2]->u, TEXEL_ONE / UV_ONE,
                          (sh.bias_u - 0.5) * TEXEL_ONE);
        sh.t = make_plane(t, t.p[0]->v, t.p[1]->v, t.p[2]->v, TEXEL_ONE / UV_ONE,
                          (sh.bias_v - 0.5) * TEXEL_ONE);
        // Magnification when a pixel step covers at most one texel, as the affine map
        // has one level of detail over the whole triangle.
        double limit = static_cast<double>(TEXEL_ONE) * TEXEL_ONE;
        bool magnify = sh.s.gx * sh.s.gx + sh.t.gx * sh.t.gx <= limit &&
                       sh.s.gy * sh.s.gy + sh.t.gy * sh.t.gy <= limit;
        DWORD f = magnify ? dc.mag_filter : dc.min_filter;
        sh.filter = f >= D3DTEXF_LINEAR ? Filter::linear : Filter::point;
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
    return sh;
}

// A primitive of at least this many pixels has its spans shaded by the worker threads.
constexpr int64_t PARALLEL_PIXELS = 32768;

struct ShadeJob {
    const Shade* shade;
    SpanFn span;
    const Span* spans;
    int count;
    int parts;
};

void shade_part(void* context, int part) {
    const ShadeJob& job = *static_cast<const ShadeJob*>(context);
    int begin = static_cast<int>(static_cast<int64_t>(job.count) * part / job.parts);
    int end = static_cast<int>(static_cast<int64_t>(job.count) * (part + 1) / job.parts);
    if (end > begin) job.span(*job.shade, job.spans + begin, end - begin);
}

// Shades a primitive's spans; a large one in parts of consecutive rows on the workers.
void shade(const Shade& sh, SpanFn span, const std::vector<Span>& spans) {
    if (spans.empty()) return;
    int threads = workers_count();
    int64_t pixels = 0;
    if (threads > 1)
        for (const Span& sp : spans) pixels += sp.x1 - sp.x0;
    if (threads > 1 && pixels >= PARALLEL_PIXELS) {
        // More parts than threads, so that uneven rows even out.
        ShadeJob job{&sh, span, spans.data(), static_cast<int>(spans.size()), 4 * threads};
        workers_run(job.parts, shade_part, &job);
    } else {
        span(sh, spans.data(), static_cast<int>(spans.size()));
    }
}

// The spans of the primitive being drawn, reused from primitive to primitive.
std::vector<Span>& span_buffer() {
    static std::vector<Span> spans;
    spans.clear();
    return spans;
}

// One edge's bound on x, stepped row by row without division: with n = -r and d = |k|
// the bound is -floor(n / d) (k > 0, a lower bound) or floor(n / d) (k < 0, an upper
// bound); floor(n / d) is kept as quotient q and remainder m as n grows by a fixed step.
struct Edge {
    int64_t k = 0;
    int64_t n = 0, d = 1;  // for k == 0: the row is empty while n < 0
    int64_t q = 0, m = 0, step_q = 0, step_m = 0, step_n = 0;
    void start(int64_t n0, int64_t step) {
        n = n0;
        step_n = step;
        if (k == 0) return;
        d = k > 0 ? k : -k;
        q = floor_div(n0, d);
        m = n0 - q * d;
        step_q = floor_div(step, d);
        step_m = step - step_q * d;
    }
    void next() {
        if (k == 0) {
            n += step_n;
            return;
        }
        q += step_q;
        m += step_m;
        if (m >= d) {
            ++q;
            m -= d;
        }
    }
};

// One triangle's rows: its shade and span function, and its edges stepped row by row.
// Inside: every edge function >= 0; a centre on an edge counts only for top edges
// (horizontal, interior below) and left edges (interior to the right). For pixel centre
// (x, y) and edge a-b: dx (256 y - ay) - dy (256 x - ax) >= bias, that is k x >= r with
// k = -256 dy and r = bias - dx (256 y - ay) - dy ax.
struct TriangleRows {
    Shade sh;
    SpanFn span = nullptr;
    const char* row_name = "general";
    Edge edges[3];
    int64_t y_first = 0, y_last = -1, x_first = 0, x_last = -1;

    // False when the triangle is degenerate, culled or outside the target.
    bool setup(const DrawContext& dc, const Prepared* a, const Prepared* b, const Prepared* c) {
        int64_t d = doubled_area(*a, *b, *c);
        if (d == 0 || culled(dc.cull, d)) return false;
        uint32_t first_diffuse = a->diffuse;
        if (d < 0) {
            std::swap(b, c);
            d = -d;
        }
        const RasterTarget& target = *dc.target;
        y_first = std::max<int64_t>(ceil_div(std::min({a->y, b->y, c->y}), SUBPIXEL_ONE), 0);
        y_last = std::min<int64_t>(floor_div(std::max({a->y, b->y, c->y}), SUBPIXEL_ONE), target.height - 1);
        x_first = std::max<int64_t>(ceil_div(std::min({a->x, b->x, c->x}), SUBPIXEL_ONE), 0);
        x_last = std::min<int64_t>(floor_div(std::max({a->x, b->x, c->x}), SUBPIXEL_ONE), target.width - 1);
        if (y_first > y_last || x_first > x_last) return false;
        Tri t{{a, b, c}, d};
        sh = triangle_shade(dc, t, first_diffuse);
        span = span_select(sh, g_fast_paths, &row_name);
        const Prepared* p[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            const Prepared& s = *p[i];
            const Prepared& e = *p[(i + 1) % 3];
            int64_t dx = e.x - s.x;
            int64_t dy = e.y - s.y;
            bool top_left = dy < 0 || (dy == 0 && dx > 0);
            edges[i].k = -dy * SUBPIXEL_ONE;
            edges[i].start(dx * (y_first * SUBPIXEL_ONE - s.y) + dy * s.x - (top_left ? 0 : 1),
                           dx * SUBPIXEL_ONE);
        }
        return true;
    }

    // The next row's pixels lo <= x < hi (empty when hi <= lo), rows from y_first on.
    void next_row(int* lo, int* hi) {
        int64_t l = x_first;
        int64_t h = x_last;
        for (Edge& E : edges) {
            if (E.k > 0) {
                l = std::max(l, -E.q);
            } else if (E.k < 0) {
                h = std::min(h, E.q);
            } else if (E.n < 0) {
                h = l - 1;
            }
            E.next();
        }
        *lo = static_cast<int>(l);
        *hi = static_cast<int>(std::max(h + 1, l));
    }
};

void draw_triangle(const DrawContext& dc, const Prepared* a, const Prepared* b, const Prepared* c) {
    static TriangleRows t;
    if (!t.setup(dc, a, b, c)) return;
    g_last_path = {t.row_name, "triangle"};
    std::vector<Span>& spans = span_buffer();
    for (int64_t y = t.y_first; y <= t.y_last; ++y) {
        int lo, hi;
        t.next_row(&lo, &hi);
        if (lo < hi) spans.push_back(Span{static_cast<int>(y), lo, hi, hi});
    }
    shade(t.sh, t.span, spans);
}

// Whether two triangles' shades differ only in their texture planes, so that one span
// function draws both (the second through the planes s1, t1).
bool same_shading(const Shade& a, const Shade& b) {
    return a.flat && b.flat && a.diffuse == b.diffuse && a.filter == b.filter &&
           a.blend_kind == b.blend_kind && a.solid == b.solid && a.solid_color == b.solid_color &&
           a.tinted == b.tinted && a.tint == b.tint;
}

// Two triangles of one draw rasterised together, row by row: in each row the first
// triangle's span, then the second's, which is the order every pixel sees when they
// are drawn one after the other. Adjacent spans (the two halves of a quad) merge into one
// span split where the second begins. False when the pair cannot share one shade; then
// nothing is drawn.
bool draw_pair(const DrawContext& dc, const Prepared* const* a, const Prepared* const* b) {
    static TriangleRows first, second;
    bool has_first = first.setup(dc, a[0], a[1], a[2]);
    bool has_second = second.setup(dc, b[0], b[1], b[2]);
    if (!has_first || !has_second || first.span != second.span || !same_shading(first.sh, second.sh))
        return false;
    g_last_path = {first.row_name, "pair"};
    Shade sh = first.sh;
    sh.s1 = second.sh.s;
    sh.t1 = second.sh.t;
    std::vector<Span>& spans = span_buffer();
    int64_t y_first = std::min(first.y_first, second.y_first);
    int64_t y_last = std::max(first.y_last, second.y_last);
    for (int64_t y = y_first; y <= y_last; ++y) {
        int lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
        if (y >= first.y_first && y <= first.y_last) first.next_row(&lo1, &hi1);
        if (y >= second.y_first && y <= second.y_last) second.next_row(&lo2, &hi2);
        int row = static_cast<int>(y);
        if (lo1 < hi1 && lo2 < hi2 && hi1 == lo2) {
            spans.push_back(Span{row, lo1, hi2, lo2});
            continue;
        }
        if (lo1 < hi1) spans.push_back(Span{row, lo1, hi1, hi1});
        if (lo2 < hi2) spans.push_back(Span{row, lo2, hi2, lo2});
    }
    shade(sh, first.span, spans);
    return true;
}

// Two triangles that share a diagonal and together make an axis-aligned rectangle with
// attributes on one plane: o1 and o2 are the corners off the diagonal s1-s2.
bool rectangle_pair(const DrawContext& dc, const Prepared* v, const uint32_t* t1,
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
    const Prepared &a = v[o1], &b = v[o2], &c = v[s[0]], &d = v[s[1]];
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
void draw_rectangle(const DrawContext& dc, const Prepared* v, const uint32_t* t1,
                    const int64_t box[4]) {
    const Prepared *a = &v[t1[0]], *b = &v[t1[1]], *c = &v[t1[2]];
    int64_t d = doubled_area(*a, *b, *c);
    if (culled(dc.cull, d)) return;
    uint32_t first_diffuse = a->diffuse;
    if (d < 0) {
        std::swap(b, c);
        d = -d;
    }
    const RasterTarget& target = *dc.target;
    int64_t x0 = std::max<int64_t>(ceil_div(box[0], SUBPIXEL_ONE), 0);
    int64_t y0 = std::max<int64_t>(ceil_div(box[1], SUBPIXEL_ONE), 0);
    int64_t x1 = std::min<int64_t>(ceil_div(box[2], SUBPIXEL_ONE), target.width);
    int64_t y1 = std::min<int64_t>(ceil_div(box[3], SUBPIXEL_ONE), target.height);
    if (x0 >= x1 || y0 >= y1) return;
    Tri t{{a, b, c}, d};
    Shade sh = triangle_shade(dc, t, first_diffuse);
    SpanFn span = span_select(sh, true, &g_last_path.span);
    g_last_path.geometry = "rectangle";
    std::vector<Span>& spans = span_buffer();
    for (int64_t y = y0; y < y1; ++y)
        spans.push_back(Span{static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(x1)});
    shade(sh, span, spans);
}

}  // namespace

void raster_triangles(const RasterTarget& target, const RasterState& state,
                      const RasterVertex* vertices, int vertex_count, const uint32_t* triangles,
                      int count) {
    static std::vector<Prepared> prepared;
    DrawContext dc = draw_context(target, state);
    prepared.resize(static_cast<size_t>(vertex_count));
    for (int i = 0; i < vertex_count; ++i) prepare(vertices[i], dc, &prepared[i]);
    const Prepared* v = prepared.data();
    auto usable = [&](const uint32_t* t) { return v[t[0]].ok && v[t[1]].ok && v[t[2]].ok; };
    for (int i = 0; i < count; ++i) {
        const uint32_t* t = triangles + 3 * i;
        if (g_fast_paths && i + 1 < count) {
            int64_t box[4];
            if (rectangle_pair(dc, v, t, t + 3, box)) {
                draw_rectangle(dc, v, t, box);
                ++i;
                continue;
            }
            const Prepared* first[3] = {&v[t[0]], &v[t[1]], &v[t[2]]};
            const Prepared* second[3] = {&v[t[3]], &v[t[4]], &v[t[5]]};
            if (usable(t) && usable(t + 3) && draw_pair(dc, first, second)) {
                ++i;
                continue;
            }
        }
        if (usable(t)) draw_triangle(dc, &v[t[0]], &v[t[1]], &v[t[2]]);
    }
}

namespace {

struct FillJob {
    const RasterTarget* target;
    int left, top, right, bottom;
    uint32_t value;
    int parts;
};

void fill_part(void* context, int part) {
    const FillJob& job = *static_cast<const FillJob*>(context);
    int rows = job.bottom - job.top;
    int begin = job.top + rows * part / job.parts;
    int end = job.top + rows * (part + 1) / job.parts;
    for (int y = begin; y < end; ++y) {
        uint32_t* row = job.target->pixels + static_cast<size_t>(y) * job.target->pitch;
        std::fill(row + job.left, row + job.right, job.value);
    }
}

}  // namespace

void raster_fill(const RasterTarget& target, int left, int top, int right, int bottom,
                 uint32_t color) {
    FillJob job{&target, left, top, right, bottom, color | (target.has_alpha ? 0u : 0xFF000000u), 1};
    int threads = workers_count();
    if (threads > 1 && static_cast<int64_t>(right - left) * (bottom - top) >= PARALLEL_PIXELS) {
        job.parts = threads;
        workers_run(job.parts, fill_part, &job);
    } else {
        fill_part(&job, 0);
    }
}

void d3d9_test_set_fast_paths(bool enabled) { g_fast_paths = enabled; }
void d3d9_test_set_threads(int threads) { workers_set_count(threads); }
bool d3d9_test_set_avx2(bool allowed) {
    span_allow_avx2(allowed);
    return avx2_available();
}
D3D9PathUse d3d9_test_last_path() { return g_last_path; }
