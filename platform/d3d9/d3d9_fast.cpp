// The spans: the general span, which reads every state at run time, and the fast rows,
// each a specialisation with an explicit precondition. A row computes the same integers
// as the functions of d3d9_pixel.h that the general span uses, so where its precondition
// holds it writes the same pixels; tests hold every row to the general span. The SSE2
// forms work lane for lane on those integers.
#include "platform/d3d9/d3d9_fast.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline uint32_t* target_row(const Shade& sh, int y) {
    return sh.pixels + static_cast<size_t>(y) * sh.pitch;
}

#if defined(__SSE2__)
// Rounded x / 255 in 16-bit lanes, exact for x up to 65535.
inline __m128i div255_epu16(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// The bilinear sum of four texels (top pair, bottom pair in the low 64 bits of two
// registers) with the weight pairs wx = (256 - fx, fx) and wy = (256 - fy, fy) in every
// 32-bit lane: the four channels as 32-bit lanes. Rows first, then columns, which is the
// same weighted sum as bilinear(). A column sum (up to 255 * 256) is packed less 32768 to
// fit a signed 16-bit lane; the column weights sum to 256, so the sum is 2^23 short.
inline __m128i bilinear_epi32(__m128i top, __m128i bottom, __m128i wx, __m128i wy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi32(32768);
    __m128i pairs = _mm_unpacklo_epi8(top, bottom);
    __m128i col0 = _mm_sub_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), wy), offset);
    __m128i col1 = _mm_sub_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), wy), offset);
    __m128i cols = _mm_packs_epi32(col0, col1);
    __m128i sum = _mm_madd_epi16(_mm_unpacklo_epi16(cols, _mm_srli_si128(cols, 8)), wx);
    const __m128i round = _mm_set1_epi32((32768 << TEXEL_FRACTION_BITS) + (1 << (2 * TEXEL_FRACTION_BITS - 1)));
    return _mm_srli_epi32(_mm_add_epi32(sum, round), 2 * TEXEL_FRACTION_BITS);
}

// Two horizontally neighbouring texels at texel offset row + x; the right one wraps to
// the row's first texel when x is the last column.
inline __m128i texel_pair(const uint32_t* texels, int row, int x, int last) {
    if (x != last) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + row + x));
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(texels[row + x])),
                              _mm_cvtsi32_si128(static_cast<int>(texels[row])));
}

// The texture coordinates of two neighbouring pixels of a row, stepped in 64-bit lanes.
struct Coords2 {
    __m128i s, t, ds, dt;
};

inline Coords2 coords2_start(const CoordPlane& ps, const CoordPlane& pt, int y, int x) {
    auto at = [&](const CoordPlane& p) { return coord_row(p, y) + p.gx * static_cast<uint64_t>(static_cast<int64_t>(x)); };
    uint64_t s = at(ps), t = at(pt);
    return {_mm_set_epi64x(static_cast<int64_t>(s + ps.gx), static_cast<int64_t>(s)),
            _mm_set_epi64x(static_cast<int64_t>(t + pt.gx), static_cast<int64_t>(t)),
            _mm_set1_epi64x(static_cast<int64_t>(2 * ps.gx)), _mm_set1_epi64x(static_cast<int64_t>(2 * pt.gx))};
}

// The coordinates (s of both pixels, then t of both), and a step to the next pair.
inline __m128i coords2_next(Coords2& c) {
    __m128i st = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(c.s), _mm_castsi128_ps(c.t), 0xDD));
    c.s = _mm_add_epi64(c.s, c.ds);
    c.t = _mm_add_epi64(c.t, c.dt);
    return st;
}

// The weight pairs (256 - f, f) of the fractions in the low bits of each 32-bit lane.
inline __m128i weight_pairs(__m128i fixed) {
    __m128i f = _mm_and_si128(fixed, _mm_set1_epi32(TEXEL_ONE - 1));
    return _mm_or_si128(_mm_slli_epi32(f, 16), _mm_sub_epi32(_mm_set1_epi32(TEXEL_ONE), f));
}
#endif

void span_solid_fill(const Shade& sh, const Span* spans, int count) {
    const uint32_t value = sh.solid_color | sh.store_or;
    for (const Span* sp = spans; sp < spans + count; ++sp) {
        uint32_t* row = target_row(sh, sp->y);
        std::fill(row + sp->x0, row + sp->x1, value);
    }
}

void span_solid_over(const Shade& sh, const Span* spans, int count) {
    const uint32_t a = sh.solid_color >> 24;
    if (a == 0) return;
    const uint32_t ia = 255 - a;
    const uint32_t store_or = sh.store_or;
    const uint32_t sa_a = a * a;
    const uint32_t sr = channel(sh.solid_color, 16) * a;
    const uint32_t sg = channel(sh.solid_color, 8) * a;
    const uint32_t sb = channel(sh.solid_color, 0) * a;
#if defined(__SSE2__)
    // The source channels times alpha (the alpha lane a * a), four pixels a step.
    const __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(sh.solid_color)), _mm_setzero_si128());
    const __m128i sa = _mm_mullo_epi16(src, _mm_set1_epi16(static_cast<short>(a)));
    const __m128i inverse = _mm_set1_epi16(static_cast<short>(ia));
    const __m128i store_or4 = _mm_set1_epi32(static_cast<int>(store_or));
#endif
    for (const Span* sp = spans; sp < spans + count; ++sp) {
        uint32_t* row = target_row(sh, sp->y);
        int x = sp->x0;
        const int x1 = sp->x1;
#if defined(__SSE2__)
        for (; x + 4 <= x1; x += 4) {
            __m128i d = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), store_or4);
            __m128i lo = _mm_unpacklo_epi8(d, _mm_setzero_si128());
            __m128i hi = _mm_unpackhi_epi8(d, _mm_setzero_si128());
            lo = div255_epu16(_mm_add_epi16(sa, _mm_mullo_epi16(lo, inverse)));
            hi = div255_epu16(_mm_add_epi16(sa, _mm_mullo_epi16(hi, inverse)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(_mm_packus_epi16(lo, hi), store_or4));
        }
#endif
        for (; x < x1; ++x) {
            uint32_t d = row[x] | store_or;
            row[x] = pack(div255(sa_a + channel(d, 24) * ia), div255(sr + channel(d, 16) * ia),
                          div255(sg + channel(d, 8) * ia), div255(sb + channel(d, 0) * ia)) |
                     store_or;
        }
    }
}

// One pixel of a textured span in plain C++, any addressing.
template <Filter F, bool Over, bool Tint>
inline void texture_pixel(const Shade& sh, uint32_t* dst, int s, int t) {
    uint32_t src = F == Filter::linear ? sample_linear(sh, s, t) : sample_point(sh, s, t);
    if (Tint) src = modulate(src, sh.tint);
    if (Over) {
        uint32_t a = src >> 24;
        if (a == 0) return;
        if (a != 255) src = blend_over(src, *dst | sh.store_or);
    }
    *dst = src | sh.store_or;
}

// Textured spans with the stage result modulate(texture, tint), copied or blended source
// over destination, any addressing, in plain C++.
template <Filter F, bool Over, bool Tint>
void span_texture(const Shade& sh, const Span* spans, int count) {
    for (const Span* sp = spans; sp < spans + count; ++sp) {
        uint32_t* row = target_row(sh, sp->y);
        const uint64_t s_row = coord_row(sh.s, sp->y), t_row = coord_row(sh.t, sp->y);
        const uint64_t s_row1 = coord_row(sh.s1, sp->y), t_row1 = coord_row(sh.t1, sp->y);
        for (int x = sp->x0; x < sp->split; ++x)
            texture_pixel<F, Over, Tint>(sh, row + x, coord_at(sh.s, s_row, x), coord_at(sh.t, t_row, x));
        for (int x = sp->split; x < sp->x1; ++x)
            texture_pixel<F, Over, Tint>(sh, row + x, coord_at(sh.s1, s_row1, x), coord_at(sh.t1, t_row1, x));
    }
}

#if defined(__SSE2__)
// The bilinear spans of span_texture() on a power-of-two wrapped texture whose rows are
// its width apart, two pixels a step. The blend needs no branch: alpha 255 gives the
// source and alpha 0 the destination exactly.
template <bool Over, bool Tint>
void span_linear_pow2(const Shade& sh, const Span* spans, int count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i tint = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(sh.tint)), zero);
    const __m128i store_or = _mm_set1_epi32(static_cast<int>(sh.store_or));
    const __m128i full = _mm_set1_epi16(255);
    // An X8R8G8B8 texture's alpha reads 0xFF; forcing it on the filtered result is the
    // same, as the weights sum to one.
    const __m128i alpha_or = _mm_set1_epi32(static_cast<int>(sh.alpha_or));
    const short forced = sh.alpha_or != 0 ? 255 : 0;
    const __m128i alpha_or16 = _mm_set_epi16(forced, 0, 0, 0, forced, 0, 0, 0);
    const __m128i alpha_mask = _mm_set_epi32(0, 0, static_cast<int>(0xFF000000u), static_cast<int>(0xFF000000u));
    const __m128i second_lane = _mm_set_epi32(-1, 0, -1, 0);
    const uint32_t* texels = sh.texels;
    const int last_column = sh.tex_width - 1;
    const __m128i width_mask = _mm_set1_epi32(sh.tex_width - 1);
    const __m128i height_mask = _mm_set1_epi32(sh.tex_height - 1);
    const __m128i row_shift = _mm_cvtsi32_si128(__builtin_ctz(static_cast<unsigned>(sh.tex_pitch)));
    const __m128i one = _mm_set1_epi32(1);
    for (const Span* sp = spans; sp < spans + count; ++sp) {
        uint32_t* row = target_row(sh, sp->y);
        // Each pixel on its triangle's planes; a last odd pixel's neighbour gets
        // coordinates too, whose texels are read (always inside the texture) and not used.
        Coords2 first = coords2_start(sh.s, sh.t, sp->y, sp->x0);
        Coords2 second = coords2_start(sh.s1, sh.t1, sp->y, sp->x0);
        for (int x = sp->x0; x < sp->x1; x += 2) {
            const bool pair = x + 1 < sp->x1;
            __m128i a = coords2_next(first), b = coords2_next(second);
            __m128i st = x + 2 <= sp->split ? a
                         : x >= sp->split   ? b
                                            : _mm_or_si128(_mm_and_si128(second_lane, b), _mm_andnot_si128(second_lane, a));
            __m128i s2 = st, t2 = _mm_srli_si128(st, 8);
            __m128i column = _mm_and_si128(_mm_srai_epi32(s2, TEXEL_FRACTION_BITS), width_mask);
            __m128i j = _mm_srai_epi32(t2, TEXEL_FRACTION_BITS);
            __m128i row0 = _mm_sll_epi32(_mm_and_si128(j, height_mask), row_shift);
            __m128i row1 = _mm_sll_epi32(_mm_and_si128(_mm_add_epi32(j, one), height_mask), row_shift);
            int ca = _mm_cvtsi128_si32(column), cb = _mm_cvtsi128_si32(_mm_srli_si128(column, 4));
            int a0 = _mm_cvtsi128_si32(row0), b0 = _mm_cvtsi128_si32(_mm_srli_si128(row0, 4));
            int a1 = _mm_cvtsi128_si32(row1), b1 = _mm_cvtsi128_si32(_mm_srli_si128(row1, 4));
            __m128i top_a = texel_pair(texels, a0, ca, last_column);
            __m128i bottom_a = texel_pair(texels, a1, ca, last_column);
            __m128i top_b = texel_pair(texels, b0, cb, last_column);
            __m128i bottom_b = texel_pair(texels, b1, cb, last_column);
            if (Over) {
                // Eight transparent texels leave both pixels as they are.
                __m128i any = _mm_or_si128(_mm_or_si128(top_a, bottom_a), _mm_or_si128(top_b, bottom_b));
                any = _mm_and_si128(_mm_or_si128(any, alpha_or), alpha_mask);
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xFFFF) continue;
            }
            __m128i wx = weight_pairs(s2), wy = weight_pairs(t2);
            __m128i pa = bilinear_epi32(top_a, bottom_a, _mm_shuffle_epi32(wx, 0x00), _mm_shuffle_epi32(wy, 0x00));
            __m128i pb = bilinear_epi32(top_b, bottom_b, _mm_shuffle_epi32(wx, 0x55), _mm_shuffle_epi32(wy, 0x55));
            __m128i src = _mm_or_si128(_mm_packs_epi32(pa, pb), alpha_or16);  // 16-bit channels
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
}
#endif

// A row: its precondition, and its span for a shade that meets it (AVX2 where allowed).
struct FastRow {
    const char* name;
    bool (*applies)(const Shade& sh);
    SpanFn (*span)(const Shade& sh, bool avx2);
};

bool solid_copy(const Shade& sh) {
    return sh.solid && (sh.blend_kind == BlendKind::copy ||
                        (sh.blend_kind == BlendKind::over && sh.solid_color >> 24 == 255));
}
bool solid_over(const Shade& sh) { return sh.solid && sh.blend_kind == BlendKind::over; }

SpanFn solid_fill_span(const Shade&, bool) { return span_solid_fill; }
SpanFn solid_over_span(const Shade&, bool) { return span_solid_over; }

template <Filter F, BlendKind B>
bool texture_row(const Shade& sh) {
    return sh.texels != nullptr && sh.tinted && sh.filter == F && sh.blend_kind == B;
}

template <Filter F, BlendKind B>
SpanFn texture_span(const Shade& sh, bool avx2) {
    constexpr bool over = B == BlendKind::over;
    const bool tinted = sh.tint != 0xFFFFFFFFu;
    if (avx2) return span_texture_avx2(F, over, tinted, sh.pow2_wrap);
#if defined(__SSE2__)
    if (F == Filter::linear && sh.pow2_wrap)
        return tinted ? span_linear_pow2<over, true> : span_linear_pow2<over, false>;
#endif
    return tinted ? span_texture<F, over, true> : span_texture<F, over, false>;
}

// Texture coordinates that follow the screen's axes: s along x only, t along y only.
template <Filter F, BlendKind B>
bool aligned_row(const Shade& sh) {
    return texture_row<F, B>(sh) && sh.s.gy == 0 && sh.t.gx == 0;
}

template <Filter F, BlendKind B>
SpanFn aligned_span(const Shade& sh, bool avx2) {
    if (avx2) return span_aligned_avx2(F, B == BlendKind::over, sh.tint != 0xFFFFFFFFu);
    return texture_span<F, B>(sh, false);
}

const FastRow FAST_ROWS[] = {
    {"solid_fill", solid_copy, solid_fill_span},
    {"solid_over", solid_over, solid_over_span},
    {"texture_linear_over_aligned", aligned_row<Filter::linear, BlendKind::over>, aligned_span<Filter::linear, BlendKind::over>},
    {"texture_linear_copy_aligned", aligned_row<Filter::linear, BlendKind::copy>, aligned_span<Filter::linear, BlendKind::copy>},
    {"texture_point_over_aligned", aligned_row<Filter::point, BlendKind::over>, aligned_span<Filter::point, BlendKind::over>},
    {"texture_point_copy_aligned", aligned_row<Filter::point, BlendKind::copy>, aligned_span<Filter::point, BlendKind::copy>},
    {"texture_linear_over", texture_row<Filter::linear, BlendKind::over>, texture_span<Filter::linear, BlendKind::over>},
    {"texture_linear_copy", texture_row<Filter::linear, BlendKind::copy>, texture_span<Filter::linear, BlendKind::copy>},
    {"texture_point_over", texture_row<Filter::point, BlendKind::over>, texture_span<Filter::point, BlendKind::over>},
    {"texture_point_copy", texture_row<Filter::point, BlendKind::copy>, texture_span<Filter::point, BlendKind::copy>},
};

}  // namespace

void span_general(const Shade& sh, const Span* spans, int count) {
    for (const Span* sp = spans; sp < spans + count; ++sp) {
        const int y = sp->y;
        uint32_t* row = target_row(sh, y);
        uint64_t s_row = 0, t_row = 0, s_row1 = 0, t_row1 = 0;
        if (sh.texels) {
            s_row = coord_row(sh.s, y);
            t_row = coord_row(sh.t, y);
            s_row1 = coord_row(sh.s1, y);
            t_row1 = coord_row(sh.t1, y);
        }
        double c_row[4] = {0, 0, 0, 0};
        if (!sh.flat)
            for (int i = 0; i < 4; ++i) c_row[i] = plane_row(sh.channel[i], y);
        for (int x = sp->x0; x < sp->x1; ++x) {
            uint32_t tex = 0xFFFFFFFFu;
            if (sh.texels) {
                bool second = x >= sp->split;
                int s = second ? coord_at(sh.s1, s_row1, x) : coord_at(sh.s, s_row, x);
                int t = second ? coord_at(sh.t1, t_row1, x) : coord_at(sh.t, t_row, x);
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
}

static bool g_avx2 = true;

void span_allow_avx2(bool allowed) { g_avx2 = allowed; }

SpanFn span_select(const Shade& sh, bool fast_paths, const char** name) {
    if (fast_paths) {
        for (const FastRow& row : FAST_ROWS) {
            if (row.applies(sh)) {
                *name = row.name;
                return row.span(sh, g_avx2 && avx2_available());
            }
        }
    }
    *name = "general";
    return span_general;
}
