// The spans: the general span, which reads every state at run time, and the fast rows,
// each a specialisation with an explicit precondition. A row computes with the same
// functions of d3d9_pixel.h as the general span, so where its precondition holds it
// writes the same pixels; tests hold every row to the general span.
#include "platform/d3d9/d3d9_fast.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// SSE2 forms of the pixel arithmetic: lane for lane the same integers as d3d9_pixel.h.

// Rounded x / 255 in 16-bit lanes, exact for x up to 65535.
inline __m128i div255_epu16(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// The four texels of a bilinear sample on a power-of-two wrapped texture, as two pairs
// (top row, bottom row) in the low 64 bits, and the weights.
struct TexelQuad {
    __m128i top, bottom;
    int fx, fy;
};

inline TexelQuad texel_quad(const Shade& sh, int s, int t) {
    TexelQuad q;
    int i = s >> TEXEL_FRACTION_BITS;
    int j = t >> TEXEL_FRACTION_BITS;
    q.fx = s & (TEXEL_ONE - 1);
    q.fy = t & (TEXEL_ONE - 1);
    int xa = wrap_pow2(i, sh.tex_width);
    const uint32_t* r0 = sh.texels + static_cast<size_t>(wrap_pow2(j, sh.tex_height)) * sh.tex_pitch;
    const uint32_t* r1 = sh.texels + static_cast<size_t>(wrap_pow2(j + 1, sh.tex_height)) * sh.tex_pitch;
    if (xa + 1 < sh.tex_width) {
        q.top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + xa));
        q.bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + xa));
    } else {  // the right neighbour wraps to the first column
        q.top = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(r0[xa])),
                                   _mm_cvtsi32_si128(static_cast<int>(r0[0])));
        q.bottom = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(r1[xa])),
                                      _mm_cvtsi32_si128(static_cast<int>(r1[0])));
    }
    __m128i alpha_or = _mm_set1_epi32(static_cast<int>(sh.alpha_or));
    q.top = _mm_or_si128(q.top, alpha_or);
    q.bottom = _mm_or_si128(q.bottom, alpha_or);
    return q;
}

// The bilinear sum of a texel quad, its four channels as 32-bit lanes: rows first, then
// columns, which is the same weighted sum as bilinear().
inline __m128i bilinear_epi32(const TexelQuad& q) {
    const __m128i zero = _mm_setzero_si128();
    __m128i pairs = _mm_unpacklo_epi8(q.top, q.bottom);
    __m128i wy = _mm_set1_epi32((q.fy << 16) | (TEXEL_ONE - q.fy));
    __m128i col0 = _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), wy);
    __m128i col1 = _mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), wy);
    __m128i cols = _mm_packs_epi32(col0, col1);
    __m128i wx = _mm_set1_epi32((q.fx << 16) | (TEXEL_ONE - q.fx));
    __m128i sum = _mm_madd_epi16(_mm_unpacklo_epi16(cols, _mm_srli_si128(cols, 8)), wx);
    return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 13)), 14);
}
#endif

void span_solid_over(const Shade& sh, int y, int x0, int x1) {
    uint32_t a = sh.solid_color >> 24;
    if (a == 0) return;
    uint32_t ia = 255 - a;
    uint32_t* row = target_row(sh, y);
    int x = x0;
#if defined(__SSE2__)
    // The source channels times alpha (the alpha lane a * a), four pixels a step.
    __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(sh.solid_color)), _mm_setzero_si128());
    __m128i sa = _mm_mullo_epi16(src, _mm_set1_epi16(static_cast<short>(a)));
    __m128i inverse = _mm_set1_epi16(static_cast<short>(ia));
    __m128i store_or = _mm_set1_epi32(static_cast<int>(sh.store_or));
    for (; x + 4 <= x1; x += 4) {
        __m128i d = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), store_or);
        __m128i lo = _mm_unpacklo_epi8(d, _mm_setzero_si128());
        __m128i hi = _mm_unpackhi_epi8(d, _mm_setzero_si128());
        lo = div255_epu16(_mm_add_epi16(sa, _mm_mullo_epi16(lo, inverse)));
        hi = div255_epu16(_mm_add_epi16(sa, _mm_mullo_epi16(hi, inverse)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(_mm_packus_epi16(lo, hi), store_or));
    }
#endif
    uint32_t sa_a = a * a;
    uint32_t sr = channel(sh.solid_color, 16) * a;
    uint32_t sg = channel(sh.solid_color, 8) * a;
    uint32_t sb = channel(sh.solid_color, 0) * a;
    for (; x < x1; ++x) {
        uint32_t d = row[x] | sh.store_or;
        row[x] = pack(div255(sa_a + channel(d, 24) * ia), div255(sr + channel(d, 16) * ia),
                      div255(sg + channel(d, 8) * ia), div255(sb + channel(d, 0) * ia)) |
                 sh.store_or;
    }
}

// A textured span on a power-of-two wrapped texture, the stage result modulate(texture,
// tint), copied or blended source over destination. The blend needs no branch: alpha 255
// gives the source and alpha 0 the destination exactly.
template <Filter F, bool Over, bool Tint>
void span_texture(const Shade& sh, int y, int x0, int x1) {
    uint32_t* row = target_row(sh, y);
    double s_row = plane_row(sh.s, y);
    double t_row = plane_row(sh.t, y);
    int x = x0;
#if defined(__SSE2__)
    if (F == Filter::linear) {
        const __m128d s_base = _mm_set1_pd(s_row), t_base = _mm_set1_pd(t_row);
        const __m128d s_gx = _mm_set1_pd(sh.s.gx), t_gx = _mm_set1_pd(sh.t.gx);
        const __m128d two = _mm_set1_pd(2.0);
        const __m128i zero = _mm_setzero_si128();
        const __m128i tint = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(sh.tint)), zero);
        const __m128i store_or = _mm_set1_epi32(static_cast<int>(sh.store_or));
        const __m128i full = _mm_set1_epi16(255);
        const __m128i alpha_mask = _mm_set_epi32(0, 0, static_cast<int>(0xFF000000u), static_cast<int>(0xFF000000u));
        __m128d xs = _mm_set_pd(x + 1, x);
        // Two pixels a step; a last odd pixel goes through the same lanes alone.
        for (; x < x1; x += 2, xs = _mm_add_pd(xs, two)) {
            bool pair = x + 1 < x1;
            __m128i s2 = _mm_cvttpd_epi32(_mm_add_pd(s_base, _mm_mul_pd(s_gx, xs)));
            __m128i t2 = _mm_cvttpd_epi32(_mm_add_pd(t_base, _mm_mul_pd(t_gx, xs)));
            TexelQuad qa = texel_quad(sh, _mm_cvtsi128_si32(s2), _mm_cvtsi128_si32(t2));
            TexelQuad qb = pair ? texel_quad(sh, _mm_cvtsi128_si32(_mm_srli_si128(s2, 4)),
                                             _mm_cvtsi128_si32(_mm_srli_si128(t2, 4)))
                                : qa;
            if (Over) {
                // Eight transparent texels leave both pixels as they are.
                __m128i any = _mm_or_si128(_mm_or_si128(qa.top, qa.bottom), _mm_or_si128(qb.top, qb.bottom));
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alpha_mask), zero)) == 0xFFFF) continue;
            }
            __m128i src = _mm_packs_epi32(bilinear_epi32(qa), bilinear_epi32(qb));  // 16-bit channels
            if (Tint) src = div255_epu16(_mm_mullo_epi16(src, tint));
            if (Over) {
                __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
                __m128i d = pair ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x))
                                 : _mm_cvtsi32_si128(static_cast<int>(row[x]));
                __m128i dst = _mm_unpacklo_epi8(_mm_or_si128(d, store_or), zero);
                src = div255_epu16(_mm_add_epi16(_mm_mullo_epi16(src, alpha),
                                                 _mm_mullo_epi16(dst, _mm_sub_epi16(full, alpha))));
            }
            __m128i out = _mm_or_si128(_mm_packus_epi16(src, src), store_or);
            if (pair) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), out);
            } else {
                row[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(out));
            }
        }
    }
#endif
    for (; x < x1; ++x) {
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
