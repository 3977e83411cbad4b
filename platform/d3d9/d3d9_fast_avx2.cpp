// The texture rows in AVX2, four pixels a step, for processors that have it (chosen at
// run time; the file itself is built for the baseline processor). The same integers as
// coord_at(), address(), bilinear(), modulate() and blend_over(): texture coordinates
// stepped along the row in 64-bit lanes; for bilinear, rows of texels weighted first,
// then columns, one rounding; the blend in 16-bit lanes with an exact division by 255.
// Any addressing mode and texture side: wrapping on a power-of-two side is a mask, on
// other sides and for mirroring a remainder through a float quotient that is corrected
// to the exact one.
#include <immintrin.h>

#include <algorithm>

#include "platform/d3d9/d3d9_fast.h"

#if defined(__x86_64__)

namespace {

#define AVX2 __attribute__((target("avx2")))

// Rounded x / 255 in 16-bit lanes for x up to 65407: (x + 128) * 257 / 65536, which is
// the same as (x + 128 + (x + 128) / 256) / 256.
AVX2 inline __m256i div255_epu16(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// Lanes 0 to 3 of four 32-bit lanes: all ones where the lane index is below n.
AVX2 inline __m128i lanes_below(int n) {
    return _mm_cmpgt_epi32(_mm_set1_epi32(n), _mm_setr_epi32(0, 1, 2, 3));
}

// A triangle's coordinate planes in 64-bit lanes, set up once per call: four neighbouring
// pixels' offsets from the first (0, gx, 2 gx, 3 gx) and the step to the next four.
struct PlaneLanes {
    const CoordPlane* s;
    const CoordPlane* t;
    __m256i s_offsets, t_offsets, ds, dt;
};

AVX2 inline __m256i lane_offsets(const CoordPlane& p) {
    return _mm256_setr_epi64x(0, static_cast<int64_t>(p.gx), static_cast<int64_t>(2 * p.gx),
                              static_cast<int64_t>(3 * p.gx));
}

AVX2 inline PlaneLanes plane_lanes(const CoordPlane& s, const CoordPlane& t) {
    return {&s, &t, lane_offsets(s), lane_offsets(t), _mm256_set1_epi64x(static_cast<int64_t>(4 * s.gx)),
            _mm256_set1_epi64x(static_cast<int64_t>(4 * t.gx))};
}

// The texture coordinates of four neighbouring pixels of a row, from pixel (x, y) on.
struct Coords4 {
    __m256i s, t, ds, dt;
};

AVX2 inline Coords4 coords_start(const PlaneLanes& p, int y, int x) {
    auto at = [&](const CoordPlane& q) AVX2 {
        return _mm256_set1_epi64x(
            static_cast<int64_t>(coord_row(q, y) + q.gx * static_cast<uint64_t>(static_cast<int64_t>(x))));
    };
    return {_mm256_add_epi64(at(*p.s), p.s_offsets), _mm256_add_epi64(at(*p.t), p.t_offsets), p.ds, p.dt};
}

// The four pixels' coordinates (s in the low half, t in the high half), then a step.
AVX2 inline __m256i coords_next(Coords4& c) {
    __m256i st = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(c.s), _mm256_castsi256_ps(c.t), 0xDD));
    c.s = _mm256_add_epi64(c.s, c.ds);
    c.t = _mm256_add_epi64(c.t, c.dt);
    return _mm256_permute4x64_epi64(st, 0xD8);
}

// One texture axis's addressing for four lanes of biased texel indices.
enum AxisKind { AXIS_MASK, AXIS_CLAMP, AXIS_WRAP, AXIS_MIRROR };

struct Axis4 {
    AxisKind kind;
    __m128i last;    // the side minus one
    __m128i bias;    // for clamping
    __m128i period;  // the side (wrap) or twice the side (mirror)
    __m128i limit;
    __m128 inverse;  // 1 / period
};

Axis4 axis_of(DWORD mode, int size, int bias) {
    Axis4 a;
    const int period = mode == D3DTADDRESS_MIRROR ? 2 * size : size;
    if (mode == D3DTADDRESS_CLAMP) {
        a.kind = AXIS_CLAMP;
    } else if (mode == D3DTADDRESS_MIRROR) {
        a.kind = AXIS_MIRROR;
    } else {
        a.kind = (size & (size - 1)) == 0 ? AXIS_MASK : AXIS_WRAP;
    }
    a.last = _mm_set1_epi32(size - 1);
    a.bias = _mm_set1_epi32(bias);
    a.period = _mm_set1_epi32(period);
    a.limit = _mm_set1_epi32(INDEX_LIMIT);
    a.inverse = _mm_set1_ps(1.0f / static_cast<float>(period));
    return a;
}

// address() for four lanes. For indices up to 2^24 and periods from 2 to 8192 the float
// quotient is exact or one too large (checked over all of them), which one correction
// removes.
template <bool Pow2>
AVX2 inline __m128i axis_index(const Axis4& a, __m128i i) {
    const __m128i zero = _mm_setzero_si128();
    if (Pow2 || a.kind == AXIS_MASK) return _mm_and_si128(i, a.last);
    if (a.kind == AXIS_CLAMP) return _mm_min_epi32(_mm_max_epi32(_mm_sub_epi32(i, a.bias), zero), a.last);
    i = _mm_min_epi32(_mm_max_epi32(i, zero), a.limit);
    __m128i q = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(i), a.inverse));
    __m128i r = _mm_sub_epi32(i, _mm_mullo_epi32(q, a.period));
    r = _mm_add_epi32(r, _mm_and_si128(_mm_cmpgt_epi32(zero, r), a.period));
    if (a.kind == AXIS_MIRROR) r = _mm_min_epi32(r, _mm_sub_epi32(_mm_sub_epi32(a.period, _mm_set1_epi32(1)), r));
    return r;
}

// What every row reads from the shade, set up once per call.
struct Rows4 {
    const int* texels;
    Axis4 u, v;
    __m128i pitch;
    __m128i row_shift;  // log2 of the pitch, for the power-of-two rows
    __m128i alpha_or;
    __m256i tint;
    __m128i store_or;
    bool opaque_tint;  // an opaque texel stays opaque under the tint

    AVX2 explicit Rows4(const Shade& sh)
        : texels(reinterpret_cast<const int*>(sh.texels)),
          u(axis_of(sh.address_u, sh.tex_width, sh.bias_u)),
          v(axis_of(sh.address_v, sh.tex_height, sh.bias_v)),
          pitch(_mm_set1_epi32(sh.tex_pitch)),
          row_shift(_mm_cvtsi32_si128(__builtin_ctz(static_cast<unsigned>(sh.tex_pitch)))),
          alpha_or(_mm_set1_epi32(static_cast<int>(sh.alpha_or))),
          tint(_mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(sh.tint)))),
          store_or(_mm_set1_epi32(static_cast<int>(sh.store_or))),
          opaque_tint(sh.tint >> 24 == 0xFF) {}
};

// The texel offsets of four rows: shifted on power-of-two wrapped textures, whose rows
// are their width apart.
template <bool Pow2>
AVX2 inline __m128i row_offsets(__m128i line, const Rows4& k) {
    return Pow2 ? _mm_sll_epi32(line, k.row_shift) : _mm_mullo_epi32(line, k.pitch);
}

// Walks the spans four pixels at a time: group(out, n, s, t) gets the first of n (1 to
// 4) pixels and their coordinates, each on its triangle's planes: the first triangle's
// whole groups, the group across the split lane by lane, then the second's. In a last
// group of fewer than four, the lanes past the end repeat the first lane, so that every
// lane addresses a texel of the texture.
template <typename Group>
AVX2 inline void for_each_group(const Shade& sh, const Span* spans, int count, Group group) {
    const __m256i first_lane = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
    const PlaneLanes first = plane_lanes(sh.s, sh.t), second = plane_lanes(sh.s1, sh.t1);
    for (const Span* sp = spans; sp < spans + count; ++sp) {
        uint32_t* row = sh.pixels + static_cast<size_t>(sp->y) * sh.pitch;
        int x = sp->x0;
        auto some = [&](__m256i st, int n) AVX2 {
            if (n < 4) {
                __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lane);
                st = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(st, first_lane), st, keep);
            }
            group(row + x, n, _mm256_castsi256_si128(st), _mm256_extracti128_si256(st, 1));
        };
        auto whole = [&](Coords4& c, int end) AVX2 {
            for (; x + 4 <= end; x += 4) {
                __m256i st = coords_next(c);
                group(row + x, 4, _mm256_castsi256_si128(st), _mm256_extracti128_si256(st, 1));
            }
        };
        Coords4 c = coords_start(first, sp->y, x);
        if (sp->split < sp->x1) {
            whole(c, sp->split);
            Coords4 b = coords_start(second, sp->y, x);
            if (x < sp->split) {
                __m256i from_split = _mm256_add_epi32(lane, _mm256_set1_epi32(x - sp->split));
                __m256i st = _mm256_blendv_epi8(coords_next(c), coords_next(b),
                                                _mm256_cmpgt_epi32(from_split, _mm256_set1_epi32(-1)));
                some(st, std::min(4, sp->x1 - x));
                x += 4;
            }
            c = b;
        }
        whole(c, sp->x1);
        if (x < sp->x1) some(coords_next(c), sp->x1 - x);
    }
}

// Writes n (1 to 4) pixels of 16-bit channels src at out: modulated by the tint, copied or
// blended source over the destination, with the target's store bits.
template <bool Over, bool Tint>
AVX2 inline void write4(uint32_t* out, int n, __m256i src, const Rows4& k) {
    if (Tint) src = div255_epu16(_mm256_mullo_epi16(src, k.tint));
    if (Over) {
        const __m256i full = _mm256_set1_epi16(255);
        __m128i d = n == 4 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(out))
                           : _mm_maskload_epi32(reinterpret_cast<const int*>(out), lanes_below(n));
        __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
        __m256i dst = _mm256_cvtepu8_epi16(_mm_or_si128(d, k.store_or));
        src = div255_epu16(_mm256_add_epi16(_mm256_mullo_epi16(src, alpha),
                                            _mm256_mullo_epi16(dst, _mm256_sub_epi16(full, alpha))));
    }
    __m128i packed = _mm_or_si128(_mm_packus_epi16(_mm256_castsi256_si128(src), _mm256_extracti128_si256(src, 1)),
                                  k.store_or);
    // A masked store is slow on some processors; a tail is one to three plain stores.
    if (n == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
    } else if (n == 1) {
        out[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
        if (n == 3) out[2] = static_cast<uint32_t>(_mm_extract_epi32(packed, 2));
    }
}

// Whether texels (ORed together) leave the pixels as they are under source over: all
// transparent; and whether texels (ANDed together) make the source the result: all
// opaque under an opaque tint.
AVX2 inline bool all_transparent(__m128i any, const Rows4& k) {
    return _mm_testz_si128(_mm_or_si128(any, k.alpha_or), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}
AVX2 inline bool all_opaque(__m128i all, const Rows4& k) {
    return k.opaque_tint &&
           _mm_testc_si128(_mm_or_si128(all, k.alpha_or), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// The first and the second texel of each pair: (a0 a1 b0 b1), (c0 c1 d0 d1) give
// (a0 b0 c0 d0) and (a1 b1 c1 d1).
AVX2 inline __m128i evens(__m128i x, __m128i y) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), 0x88));
}
AVX2 inline __m128i odds(__m128i x, __m128i y) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), 0xDD));
}

// Each pixel's 16-bit value v (low bits of its 32-bit lane) in all four of its channel
// lanes, for the four pixels.
AVX2 inline __m256i per_channel(__m128i v) {
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    return _mm256_cvtepu8_epi16(_mm_shuffle_epi8(v, spread));
}

// The four texels of each of four pixels: left and right in the rows top and bottom (texel
// offsets of the rows, texel indices of the columns).
struct Texels4 {
    __m128i lt, rt, lb, rb;
};

AVX2 inline Texels4 texels4(const Rows4& k, __m128i top, __m128i bottom, __m128i left, __m128i right) {
    const __m128i one = _mm_set1_epi32(1);
    __m128i ot = _mm_add_epi32(top, left), ob = _mm_add_epi32(bottom, left);
    __m128i apart = _mm_xor_si128(_mm_cmpeq_epi32(right, _mm_add_epi32(left, one)), _mm_set1_epi32(-1));
    if (_mm_testz_si128(apart, apart)) {
        // Each row's two texels are neighbours in memory.
        // Offsets leave the register two at a time.
        auto pairs = [&](uint64_t two) AVX2 {
            const int* first = k.texels + static_cast<uint32_t>(two);
            const int* second = k.texels + static_cast<uint32_t>(two >> 32);
            __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)));
            return _mm_castps_si128(_mm_loadh_pi(low, reinterpret_cast<const __m64*>(second)));
        };
        __m128i t01 = pairs(static_cast<uint64_t>(_mm_cvtsi128_si64(ot)));
        __m128i t23 = pairs(static_cast<uint64_t>(_mm_extract_epi64(ot, 1)));
        __m128i b01 = pairs(static_cast<uint64_t>(_mm_cvtsi128_si64(ob)));
        __m128i b23 = pairs(static_cast<uint64_t>(_mm_extract_epi64(ob, 1)));
        return {evens(t01, t23), odds(t01, t23), evens(b01, b23), odds(b01, b23)};
    }
    return {_mm_i32gather_epi32(k.texels, ot, 4), _mm_i32gather_epi32(k.texels, _mm_add_epi32(top, right), 4),
            _mm_i32gather_epi32(k.texels, ob, 4), _mm_i32gather_epi32(k.texels, _mm_add_epi32(bottom, right), 4)};
}

// The weight pairs (256 - f, f) of the fractions in the low bits of each 32-bit lane.
AVX2 inline __m128i weight_pairs(__m128i fixed) {
    __m128i f = _mm_and_si128(fixed, _mm_set1_epi32(TEXEL_ONE - 1));
    return _mm_or_si128(_mm_slli_epi32(f, 16), _mm_sub_epi32(_mm_set1_epi32(TEXEL_ONE), f));
}

// The bilinear sums of four pixels as 16-bit channels: wx holds each pixel's column
// weight pair, wy and wy_inverse its row weights in every channel lane. An X8R8G8B8
// texture's alpha reads 0xFF; forcing it on the result (alpha_or16) is the same, as the
// weights sum to one. A column sum (up to 255 * 256, unsigned) less 32768 is a signed
// 16-bit lane for the multiply-add; the column weights sum to 256, so the sum is 2^23 short.
AVX2 inline __m256i filter4(const Texels4& q, __m128i wx, __m256i wy, __m256i wy_inverse, __m256i alpha_or16) {
    const __m256i even = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i odd = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    const __m256i offset = _mm256_set1_epi16(static_cast<short>(0x8000));
    __m256i vl = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(q.lt), wy_inverse),
                                  _mm256_mullo_epi16(_mm256_cvtepu8_epi16(q.lb), wy));
    __m256i vr = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(q.rt), wy_inverse),
                                  _mm256_mullo_epi16(_mm256_cvtepu8_epi16(q.rb), wy));
    vl = _mm256_xor_si256(vl, offset);
    vr = _mm256_xor_si256(vr, offset);
    // Lane halves hold pixels 0 and 2 (low words) and 1 and 3 (high words).
    __m256i wx2 = _mm256_castsi128_si256(wx);
    __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(vl, vr), _mm256_permutevar8x32_epi32(wx2, even));
    __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(vl, vr), _mm256_permutevar8x32_epi32(wx2, odd));
    const __m256i round = _mm256_set1_epi32((32768 << TEXEL_FRACTION_BITS) + (1 << (2 * TEXEL_FRACTION_BITS - 1)));
    lo = _mm256_srli_epi32(_mm256_add_epi32(lo, round), 2 * TEXEL_FRACTION_BITS);
    hi = _mm256_srli_epi32(_mm256_add_epi32(hi, round), 2 * TEXEL_FRACTION_BITS);
    return _mm256_or_si256(_mm256_packs_epi32(lo, hi), alpha_or16);
}

AVX2 inline __m256i forced_alpha16(const Shade& sh) {
    const short forced = sh.alpha_or != 0 ? 255 : 0;
    return _mm256_setr_epi16(0, 0, 0, forced, 0, 0, 0, forced, 0, 0, 0, forced, 0, 0, 0, forced);
}

// Every group is blended, transparent texels or not: a transparent source over leaves
// the pixel as it is, and on rotated sprites a test to skip such groups costs more in
// mispredicted branches than it saves.
template <bool Pow2, bool Over, bool Tint>
AVX2 void span_linear(const Shade& sh, const Span* spans, int count) {
    const Rows4 k(sh);
    const __m128i fraction = _mm_set1_epi32(TEXEL_ONE - 1);
    const __m128i one = _mm_set1_epi32(1);
    const __m256i full16 = _mm256_set1_epi16(TEXEL_ONE);
    const __m256i alpha_or16 = forced_alpha16(sh);
    for_each_group(sh, spans, count, [&](uint32_t* out, int n, __m128i s4, __m128i t4) AVX2 {
        __m128i i = _mm_srai_epi32(s4, TEXEL_FRACTION_BITS);
        __m128i j = _mm_srai_epi32(t4, TEXEL_FRACTION_BITS);
        Texels4 q = texels4(k, row_offsets<Pow2>(axis_index<Pow2>(k.v, j), k),
                            row_offsets<Pow2>(axis_index<Pow2>(k.v, _mm_add_epi32(j, one)), k),
                            axis_index<Pow2>(k.u, i), axis_index<Pow2>(k.u, _mm_add_epi32(i, one)));
        __m256i wy = per_channel(_mm_and_si128(t4, fraction));
        write4<Over, Tint>(out, n, filter4(q, weight_pairs(s4), wy, _mm256_sub_epi16(full16, wy), alpha_or16), k);
    });
}

// Point-sampled texture spans: the nearest texel of each pixel, modulated by the tint,
// copied or blended source over destination.
template <bool Pow2, bool Over, bool Tint>
AVX2 void span_point(const Shade& sh, const Span* spans, int count) {
    const Rows4 k(sh);
    const __m128i half = _mm_set1_epi32(TEXEL_ONE / 2);
    for_each_group(sh, spans, count, [&](uint32_t* out, int n, __m128i s4, __m128i t4) AVX2 {
        __m128i column = axis_index<Pow2>(k.u, _mm_srai_epi32(_mm_add_epi32(s4, half), TEXEL_FRACTION_BITS));
        __m128i line = axis_index<Pow2>(k.v, _mm_srai_epi32(_mm_add_epi32(t4, half), TEXEL_FRACTION_BITS));
        __m128i at = _mm_add_epi32(row_offsets<Pow2>(line, k), column);
        __m128i src4 = _mm_cvtsi32_si128(k.texels[_mm_cvtsi128_si32(at)]);
        src4 = _mm_insert_epi32(src4, k.texels[_mm_extract_epi32(at, 1)], 1);
        src4 = _mm_insert_epi32(src4, k.texels[_mm_extract_epi32(at, 2)], 2);
        src4 = _mm_insert_epi32(src4, k.texels[_mm_extract_epi32(at, 3)], 3);
        if (Over && all_transparent(src4, k)) return;
        write4<Over, Tint>(out, n, _mm256_cvtepu8_epi16(_mm_or_si128(src4, k.alpha_or)), k);
    });
}

// Axis-aligned rows: where s varies along x only and t along y only, the texels and
// weights of a column, and those of a row, are worked out once per call (the columns four
// at a time with the addressing of the other rows) and shared by all the pixels. Runs of
// transparent texels are skipped and runs of opaque ones written without reading the
// target.
constexpr int TABLE_COLUMNS = 256;

template <Filter F, bool Over, bool Tint>
AVX2 void span_aligned(const Shade& sh, const Span* spans, int count) {
    // Spans split between two different planes take the general rows.
    for (const Span* sp = spans; sp < spans + count; ++sp) {
        if (sp->split < sp->x1 && !(sh.s1 == sh.s && sh.t1 == sh.t)) {
            if (F == Filter::linear) {
                span_linear<false, Over, Tint>(sh, spans, count);
            } else {
                span_point<false, Over, Tint>(sh, spans, count);
            }
            return;
        }
    }
    const Rows4 k(sh);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i half = _mm_set1_epi32(TEXEL_ONE / 2);
    const __m256i alpha_or16 = forced_alpha16(sh);
    int lo = spans[0].x0, hi = spans[0].x1;
    for (const Span* sp = spans; sp < spans + count; ++sp) {
        lo = std::min(lo, sp->x0);
        hi = std::max(hi, sp->x1);
    }
    // Per column: the texel (left) and its right neighbour, and the weight pair; four
    // more past the last column, which repeat it.
    alignas(16) int left[TABLE_COLUMNS + 4], right[TABLE_COLUMNS + 4], weights[TABLE_COLUMNS + 4];
    const uint64_t s_row = coord_row(sh.s, 0);
    for (int c0 = lo; c0 < hi; c0 += TABLE_COLUMNS) {
        const int c1 = std::min(hi, c0 + TABLE_COLUMNS);
        for (int x = c0; x < c1 + 4; x += 4) {
            int at[4];
            for (int i = 0; i < 4; ++i) at[i] = coord_at(sh.s, s_row, std::min(x + i, c1 - 1));
            __m128i s4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            __m128i* to = reinterpret_cast<__m128i*>(left + (x - c0));
            if (F == Filter::linear) {
                __m128i i = _mm_srai_epi32(s4, TEXEL_FRACTION_BITS);
                _mm_store_si128(to, axis_index<false>(k.u, i));
                _mm_store_si128(reinterpret_cast<__m128i*>(right + (x - c0)), axis_index<false>(k.u, _mm_add_epi32(i, one)));
                _mm_store_si128(reinterpret_cast<__m128i*>(weights + (x - c0)), weight_pairs(s4));
            } else {
                _mm_store_si128(to, axis_index<false>(k.u, _mm_srai_epi32(_mm_add_epi32(s4, half), TEXEL_FRACTION_BITS)));
            }
        }
        for (const Span* sp = spans; sp < spans + count; ++sp) {
            const int xa = std::max(sp->x0, c0), xb = std::min(sp->x1, c1);
            if (xa >= xb) continue;
            uint32_t* row = sh.pixels + static_cast<size_t>(sp->y) * sh.pitch;
            const __m128i t4 = _mm_set1_epi32(coord_at(sh.t, coord_row(sh.t, sp->y), 0));
            if (F == Filter::linear) {
                const __m128i j = _mm_srai_epi32(t4, TEXEL_FRACTION_BITS);
                const __m128i top = row_offsets<false>(axis_index<false>(k.v, j), k);
                const __m128i bottom = row_offsets<false>(axis_index<false>(k.v, _mm_add_epi32(j, one)), k);
                const int fy = _mm_cvtsi128_si32(t4) & (TEXEL_ONE - 1);
                const __m256i wy = _mm256_set1_epi16(static_cast<short>(fy));
                const __m256i wy_inverse = _mm256_set1_epi16(static_cast<short>(TEXEL_ONE - fy));
                for (int x = xa; x < xb; x += 4) {
                    const int n = std::min(4, xb - x);
                    auto column = [&](const int* table) AVX2 {
                        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + (x - c0)));
                    };
                    Texels4 q = texels4(k, top, bottom, column(left), column(right));
                    if (Over) {
                        if (all_transparent(_mm_or_si128(_mm_or_si128(q.lt, q.rt), _mm_or_si128(q.lb, q.rb)), k))
                            continue;
                        if (all_opaque(_mm_and_si128(_mm_and_si128(q.lt, q.rt), _mm_and_si128(q.lb, q.rb)), k)) {
                            write4<false, Tint>(row + x, n, filter4(q, column(weights), wy, wy_inverse, alpha_or16), k);
                            continue;
                        }
                    }
                    write4<Over, Tint>(row + x, n, filter4(q, column(weights), wy, wy_inverse, alpha_or16), k);
                }
            } else {
                const __m128i line = row_offsets<false>(
                    axis_index<false>(k.v, _mm_srai_epi32(_mm_add_epi32(t4, half), TEXEL_FRACTION_BITS)), k);
                const int* texels = k.texels + _mm_cvtsi128_si32(line);
                for (int x = xa; x < xb; x += 4) {
                    const int n = std::min(4, xb - x);
                    const int* at = left + (x - c0);
                    __m128i src4 = _mm_setr_epi32(texels[at[0]], texels[at[1]], texels[at[2]], texels[at[3]]);
                    if (Over) {
                        if (all_transparent(src4, k)) continue;
                        if (all_opaque(src4, k)) {
                            write4<false, Tint>(row + x, n, _mm256_cvtepu8_epi16(_mm_or_si128(src4, k.alpha_or)), k);
                            continue;
                        }
                    }
                    write4<Over, Tint>(row + x, n, _mm256_cvtepu8_epi16(_mm_or_si128(src4, k.alpha_or)), k);
                }
            }
        }
    }
}

}  // namespace

bool avx2_available() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

template <bool Pow2>
SpanFn texture_row(Filter filter, bool over, bool tinted) {
    if (filter == Filter::point) {
        if (over) return tinted ? span_point<Pow2, true, true> : span_point<Pow2, true, false>;
        return tinted ? span_point<Pow2, false, true> : span_point<Pow2, false, false>;
    }
    if (over) return tinted ? span_linear<Pow2, true, true> : span_linear<Pow2, true, false>;
    return tinted ? span_linear<Pow2, false, true> : span_linear<Pow2, false, false>;
}

SpanFn span_texture_avx2(Filter filter, bool over, bool tinted, bool pow2_wrap) {
    return pow2_wrap ? texture_row<true>(filter, over, tinted) : texture_row<false>(filter, over, tinted);
}

SpanFn span_aligned_avx2(Filter filter, bool over, bool tinted) {
    if (filter == Filter::point) {
        if (over) return tinted ? span_aligned<Filter::point, true, true> : span_aligned<Filter::point, true, false>;
        return tinted ? span_aligned<Filter::point, false, true> : span_aligned<Filter::point, false, false>;
    }
    if (over) return tinted ? span_aligned<Filter::linear, true, true> : span_aligned<Filter::linear, true, false>;
    return tinted ? span_aligned<Filter::linear, false, true> : span_aligned<Filter::linear, false, false>;
}

#else

bool avx2_available() { return false; }
SpanFn span_texture_avx2(Filter, bool, bool, bool) { return nullptr; }
SpanFn span_aligned_avx2(Filter, bool, bool) { return nullptr; }

#endif
