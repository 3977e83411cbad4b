// The texture rows in AVX2, for processors that have it (chosen at run time; the file
// itself is built for the baseline processor): bilinear rows eight pixels a step, point
// and axis-aligned rows four. The same integers as coord_at(), address(), bilinear(),
// modulate() and blend_over(): texture coordinates stepped along the row in 64-bit lanes;
// for bilinear, rows of texels weighted first, then columns, one rounding; the blend in
// 16-bit lanes with an exact division by 255. Any addressing mode and texture side:
// wrapping on a power-of-two side is a mask, on other sides and for mirroring a remainder
// through a float quotient that is corrected to the exact one.
#include <immintrin.h>

#include <algorithm>

#include "platform/d3d9/d3d9_fast.h"

#if defined(__x86_64__)

namespace {

#define AVX2 __attribute__((target("avx2")))
// For the steps of the bilinear rows (and their lambdas), which the compiler would
// otherwise call out of line.
#define AVX2_ALWAYS __attribute__((target("avx2"), always_inline))
#define AVX2_INLINE AVX2_ALWAYS inline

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

// The bilinear rows, eight pixels a step. The coordinates of pixels 0, 1, 4, 5 and of
// 2, 3, 6, 7 are stepped in two registers of 64-bit lanes per axis, so that one shuffle
// gives the eight in pixel order. A pixel's four texels are two pairs of neighbours (its
// top and bottom rows) read into one 128-bit half; pixels j and j + 4 share a register,
// which is the order the blend's 16-bit lanes want. Rows are weighted first with an
// unsigned-by-signed byte multiply-add: the weights (256 - fy, fy), the texels less 128;
// the weights fit a byte except for fy = 0, whose pixels read the top row twice with the
// weights (255, 1). The column sums, less 32768, are then weighted by (256 - fx, fx) with
// a 16-bit multiply-add, as in filter4(). Where a pair of texels is not a pair of
// neighbours in memory (the last column of a wrapped row, clamped or mirrored edges),
// the group gathers its texels one by one: on rotated sprites that is the groups at the
// ends of about half of the rows.
struct Axis8 {
    AxisKind kind;
    __m256i last, bias, period, limit;
    __m256 inverse;
};

AVX2_INLINE Axis8 axis8_of(DWORD mode, int size, int bias) {
    const Axis4 a = axis_of(mode, size, bias);
    return {a.kind, _mm256_broadcastsi128_si256(a.last), _mm256_broadcastsi128_si256(a.bias),
            _mm256_broadcastsi128_si256(a.period), _mm256_broadcastsi128_si256(a.limit),
            _mm256_castsi256_ps(_mm256_broadcastsi128_si256(_mm_castps_si128(a.inverse)))};
}

// axis_index() for eight lanes, any addressing.
AVX2_INLINE __m256i axis_index8(const Axis8& a, __m256i i) {
    const __m256i zero = _mm256_setzero_si256();
    if (a.kind == AXIS_MASK) return _mm256_and_si256(i, a.last);
    if (a.kind == AXIS_CLAMP) return _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(i, a.bias), zero), a.last);
    i = _mm256_min_epi32(_mm256_max_epi32(i, zero), a.limit);
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(i), a.inverse));
    __m256i r = _mm256_sub_epi32(i, _mm256_mullo_epi32(q, a.period));
    r = _mm256_add_epi32(r, _mm256_and_si256(_mm256_cmpgt_epi32(zero, r), a.period));
    if (a.kind == AXIS_MIRROR)
        r = _mm256_min_epi32(r, _mm256_sub_epi32(_mm256_sub_epi32(a.period, _mm256_set1_epi32(1)), r));
    return r;
}

// What the bilinear rows read from the shade, set up once per call. On power-of-two
// wrapped textures a texel offset is a mask of the row shifted by log2 of the pitch plus
// a mask of the column, and the next row's offset the same plus the pitch under the mask
// of the texture's size.
template <bool Pow2>
struct Linear8 {
    const int* texels;
    Axis8 u, v;              // any addressing
    __m256i pitch;
    __m256i column_mask;     // power of two: the width minus one,
    __m256i row_mask;        // the bits of a row's offset,
    __m256i size_mask;       // and of any texel's
    __m128i row_shift;
    __m256i alpha_or16;      // forced alpha of the filtered 16-bit channels
    __m256i tint;
    __m256i store_or;

    AVX2 explicit Linear8(const Shade& sh)
        : texels(reinterpret_cast<const int*>(sh.texels)),
          pitch(_mm256_set1_epi32(sh.tex_pitch)),
          column_mask(_mm256_set1_epi32(sh.tex_width - 1)),
          row_shift(_mm_cvtsi32_si128(__builtin_ctz(static_cast<unsigned>(sh.tex_pitch)))),
          alpha_or16(_mm256_set1_epi64x(static_cast<int64_t>(sh.alpha_or != 0 ? 0xFFull << 48 : 0))),
          tint(_mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(sh.tint)))),
          store_or(_mm256_set1_epi32(static_cast<int>(sh.store_or))) {
        if (Pow2) {
            const int shift = __builtin_ctz(static_cast<unsigned>(sh.tex_pitch));
            row_mask = _mm256_set1_epi32((sh.tex_height - 1) << shift);
            size_mask = _mm256_set1_epi32((sh.tex_height << shift) - 1);
        } else {
            u = axis8_of(sh.address_u, sh.tex_width, sh.bias_u);
            v = axis8_of(sh.address_v, sh.tex_height, sh.bias_v);
        }
    }
};

// A triangle's coordinate planes for eight pixels of a row.
struct Plane8 {
    CoordPlane s, t;
    __m256i s_a, s_b, t_a, t_b;  // offsets of pixels 0, 1, 4, 5 and 2, 3, 6, 7 from the first
    __m256i ds, dt;              // the step to the next eight
};

AVX2_INLINE Plane8 plane8(const CoordPlane& s, const CoordPlane& t) {
    auto offsets = [&](const CoordPlane& p, int a, int b) AVX2_ALWAYS {
        auto at = [&](int k) { return static_cast<int64_t>(k * p.gx); };
        return _mm256_setr_epi64x(at(a), at(a + 1), at(b), at(b + 1));
    };
    return {s,
            t,
            offsets(s, 0, 4),
            offsets(s, 2, 6),
            offsets(t, 0, 4),
            offsets(t, 2, 6),
            _mm256_set1_epi64x(static_cast<int64_t>(8 * s.gx)),
            _mm256_set1_epi64x(static_cast<int64_t>(8 * t.gx))};
}

// The coordinates of eight pixels, stepped along a row.
struct Coords8 {
    __m256i s_a, s_b, t_a, t_b;
};

// From pixel x of the row whose coordinates at x = 0 are s_row and t_row.
AVX2_INLINE Coords8 coords8_start(const Plane8& p, uint64_t s_row, uint64_t t_row, int x) {
    const uint64_t dx = static_cast<uint64_t>(static_cast<int64_t>(x));
    const __m256i s = _mm256_set1_epi64x(static_cast<int64_t>(s_row + p.s.gx * dx));
    const __m256i t = _mm256_set1_epi64x(static_cast<int64_t>(t_row + p.t.gx * dx));
    return {_mm256_add_epi64(s, p.s_a), _mm256_add_epi64(s, p.s_b), _mm256_add_epi64(t, p.t_a),
            _mm256_add_epi64(t, p.t_b)};
}

// The eight pixels' coordinates in pixel order, then a step.
AVX2_INLINE void coords8_next(Coords8& c, const Plane8& p, __m256i* s, __m256i* t) {
    auto high = [&](__m256i a, __m256i b) AVX2_ALWAYS {
        return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xDD));
    };
    *s = high(c.s_a, c.s_b);
    *t = high(c.t_a, c.t_b);
    c.s_a = _mm256_add_epi64(c.s_a, p.ds);
    c.s_b = _mm256_add_epi64(c.s_b, p.ds);
    c.t_a = _mm256_add_epi64(c.t_a, p.dt);
    c.t_b = _mm256_add_epi64(c.t_b, p.dt);
}

// The texels of eight pixels: register j holds pixel j's top left, top right, bottom left
// and bottom right texels in its low half and pixel j + 4's in its high half.
struct Texels8 {
    __m256i q[4];
};

// From the offsets of each pixel's top left (top) and bottom left (bottom) texels, whose
// right neighbours follow them in memory.
AVX2_INLINE Texels8 texel_pairs8(const int* texels, __m256i top, __m256i bottom) {
    // Offsets leave the registers two at a time, a pixel's top and bottom together.
    auto pixel = [&](uint64_t two) AVX2_ALWAYS {
        const int* t = texels + static_cast<uint32_t>(two);
        const int* b = texels + static_cast<uint32_t>(two >> 32);
        __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t)));
        return _mm_castps_si128(_mm_loadh_pi(low, reinterpret_cast<const __m64*>(b)));
    };
    auto both = [&](__m128i low, __m128i high) AVX2_ALWAYS {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    };
    const __m256i lo = _mm256_unpacklo_epi32(top, bottom), hi = _mm256_unpackhi_epi32(top, bottom);
    const __m128i p01 = _mm256_castsi256_si128(lo), p45 = _mm256_extracti128_si256(lo, 1);
    const __m128i p23 = _mm256_castsi256_si128(hi), p67 = _mm256_extracti128_si256(hi, 1);
    auto first = [&](__m128i v) AVX2_ALWAYS { return static_cast<uint64_t>(_mm_cvtsi128_si64(v)); };
    auto second = [&](__m128i v) AVX2_ALWAYS { return static_cast<uint64_t>(_mm_extract_epi64(v, 1)); };
    return {{both(pixel(first(p01)), pixel(first(p45))), both(pixel(second(p01)), pixel(second(p45))),
             both(pixel(first(p23)), pixel(first(p67))), both(pixel(second(p23)), pixel(second(p67)))}};
}

// The same from the offsets of all four texels of each pixel.
AVX2_INLINE Texels8 texel_gather8(const int* texels, __m256i tl, __m256i tr, __m256i bl, __m256i br) {
    const __m256i lt = _mm256_i32gather_epi32(texels, tl, 4), rt = _mm256_i32gather_epi32(texels, tr, 4);
    const __m256i lb = _mm256_i32gather_epi32(texels, bl, 4), rb = _mm256_i32gather_epi32(texels, br, 4);
    const __m256i top_lo = _mm256_unpacklo_epi32(lt, rt), bottom_lo = _mm256_unpacklo_epi32(lb, rb);
    const __m256i top_hi = _mm256_unpackhi_epi32(lt, rt), bottom_hi = _mm256_unpackhi_epi32(lb, rb);
    return {{_mm256_unpacklo_epi64(top_lo, bottom_lo), _mm256_unpackhi_epi64(top_lo, bottom_lo),
             _mm256_unpacklo_epi64(top_hi, bottom_hi), _mm256_unpackhi_epi64(top_hi, bottom_hi)}};
}

// The bilinear sums of the eight pixels as 16-bit channels, pixels 0, 1, 4, 5 in lo and
// 2, 3, 6, 7 in hi. wy holds each pixel's row weight bytes (256 - fy, fy) in both 16-bit
// halves of its lane, wx its column weights (256 - fx, fx).
AVX2_INLINE void filter8(const Texels8& x, __m256i wy, __m256i wx, __m256i* lo, __m256i* hi) {
    // A pixel's bytes: each channel's top left, bottom left, top right, bottom right.
    const __m256i order = _mm256_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15,  //
                                           0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i round = _mm256_set1_epi32((32768 << TEXEL_FRACTION_BITS) + (1 << (2 * TEXEL_FRACTION_BITS - 1)));
    auto sum = [&](__m256i q, __m256i wyj, __m256i wxj) AVX2_ALWAYS {
        __m256i columns = _mm256_maddubs_epi16(wyj, _mm256_xor_si256(_mm256_shuffle_epi8(q, order), flip));
        return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(columns, wxj), round), 2 * TEXEL_FRACTION_BITS);
    };
    *lo = _mm256_packs_epi32(sum(x.q[0], _mm256_shuffle_epi32(wy, 0x00), _mm256_shuffle_epi32(wx, 0x00)),
                             sum(x.q[1], _mm256_shuffle_epi32(wy, 0x55), _mm256_shuffle_epi32(wx, 0x55)));
    *hi = _mm256_packs_epi32(sum(x.q[2], _mm256_shuffle_epi32(wy, 0xAA), _mm256_shuffle_epi32(wx, 0xAA)),
                             sum(x.q[3], _mm256_shuffle_epi32(wy, 0xFF), _mm256_shuffle_epi32(wx, 0xFF)));
}

// The destination of n (1 to 8) pixels from out on.
AVX2_INLINE __m256i load8(const uint32_t* out, int n) {
    if (n == 8) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(out), _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lane));
}

// Writes n (1 to 8) pixels of 16-bit channels at out (pixels 0, 1, 4, 5 in lo and 2, 3,
// 6, 7 in hi): modulated by the tint, copied or blended source over the destination d
// (what out held), with the target's store bits.
template <bool Over, bool Tint, bool Pow2>
AVX2_INLINE void write8(uint32_t* out, int n, __m256i d, __m256i lo, __m256i hi, const Linear8<Pow2>& k) {
    if (Tint) {
        lo = div255_epu16(_mm256_mullo_epi16(lo, k.tint));
        hi = div255_epu16(_mm256_mullo_epi16(hi, k.tint));
    }
    if (Over) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i full = _mm256_set1_epi16(255);
        const __m256i alpha = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                                               6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
        d = _mm256_or_si256(d, k.store_or);
        auto over = [&](__m256i src, __m256i dst) AVX2_ALWAYS {
            __m256i a = _mm256_shuffle_epi8(src, alpha);
            return div255_epu16(
                _mm256_add_epi16(_mm256_mullo_epi16(src, a), _mm256_mullo_epi16(dst, _mm256_sub_epi16(full, a))));
        };
        lo = over(lo, _mm256_unpacklo_epi8(d, zero));
        hi = over(hi, _mm256_unpackhi_epi8(d, zero));
    }
    const __m256i packed = _mm256_or_si256(_mm256_packus_epi16(lo, hi), k.store_or);
    if (n == 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
        return;
    }
    // A masked store is slow on some processors; fewer than eight are up to three stores.
    __m128i part = _mm256_castsi256_si128(packed);
    if (n >= 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), part);
        part = _mm256_extracti128_si256(packed, 1);
        out += 4;
        n -= 4;
    }
    if (n >= 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), part);
        part = _mm_srli_si128(part, 8);
        out += 2;
        n -= 2;
    }
    if (n == 1) out[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(part));
}

// The texels and weights of eight pixels, read ahead of their filter.
struct Fetch8 {
    Texels8 x;
    __m256i wy, wx;
};

// Eight pixels at texture coordinates s and t (pixel order).
template <bool Pow2>
AVX2_INLINE Fetch8 fetch8(const Linear8<Pow2>& k, __m256i s, __m256i t) {
    const __m256i fraction = _mm256_set1_epi32(TEXEL_ONE - 1);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i i = _mm256_srai_epi32(s, TEXEL_FRACTION_BITS), j = _mm256_srai_epi32(t, TEXEL_FRACTION_BITS);
    const __m256i fx = _mm256_and_si256(s, fraction), fy = _mm256_and_si256(t, fraction);
    // Where fy is 0 the bottom row has no weight: the top row is read for it.
    const __m256i flat = _mm256_cmpeq_epi32(fy, _mm256_setzero_si256());
    Texels8 x;
    if (Pow2) {
        const __m256i left = _mm256_and_si256(i, k.column_mask);
        const __m256i top = _mm256_add_epi32(_mm256_and_si256(_mm256_sll_epi32(j, k.row_shift), k.row_mask), left);
        const __m256i bottom = _mm256_and_si256(_mm256_add_epi32(top, _mm256_andnot_si256(flat, k.pitch)), k.size_mask);
        const __m256i wraps = _mm256_cmpeq_epi32(left, k.column_mask);
        if (__builtin_expect(_mm256_testz_si256(wraps, wraps), 1)) {
            x = texel_pairs8(k.texels, top, bottom);
        } else {
            // The right neighbour of the last column is the row's first texel.
            const __m256i step = _mm256_sub_epi32(_mm256_and_si256(_mm256_add_epi32(left, one), k.column_mask), left);
            x = texel_gather8(k.texels, top, _mm256_add_epi32(top, step), bottom, _mm256_add_epi32(bottom, step));
        }
    } else {
        const __m256i left = axis_index8(k.u, i), right = axis_index8(k.u, _mm256_add_epi32(i, one));
        __m256i top = axis_index8(k.v, j), bottom = axis_index8(k.v, _mm256_add_epi32(j, one));
        top = _mm256_mullo_epi32(top, k.pitch);
        bottom = _mm256_blendv_epi8(_mm256_mullo_epi32(bottom, k.pitch), top, flat);
        const __m256i next = _mm256_cmpeq_epi32(right, _mm256_add_epi32(left, one));
        if (__builtin_expect(_mm256_movemask_epi8(next) == -1, 1)) {
            x = texel_pairs8(k.texels, _mm256_add_epi32(top, left), _mm256_add_epi32(bottom, left));
        } else {
            x = texel_gather8(k.texels, _mm256_add_epi32(top, left), _mm256_add_epi32(top, right),
                              _mm256_add_epi32(bottom, left), _mm256_add_epi32(bottom, right));
        }
    }
    // Row weight bytes (256 - g, g) with g = fy, or 1 where fy is 0, in both halves of
    // each lane; column weights (256 - fx, fx).
    const __m256i wy = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(fy, flat), _mm256_set1_epi32(0x00FF00FF)),
                                        _mm256_set1_epi32(0x01000100));
    const __m256i wx = _mm256_add_epi32(_mm256_mullo_epi32(fx, _mm256_set1_epi32(0xFFFF)), _mm256_set1_epi32(TEXEL_ONE));
    return {x, wy, wx};
}

// Filters fetched pixels and writes n (1 to 8) of them from out on, whose destination
// is d.
template <bool Pow2, bool Over, bool Tint>
AVX2_INLINE void finish8(const Linear8<Pow2>& k, uint32_t* out, int n, __m256i d, const Fetch8& f) {
    __m256i lo, hi;
    filter8(f.x, f.wy, f.wx, &lo, &hi);
    write8<Over, Tint>(out, n, d, _mm256_or_si256(lo, k.alpha_or16), _mm256_or_si256(hi, k.alpha_or16), k);
}

// A row's coordinates on one triangle's planes (Split false), or on both, the pixels from
// split on taking the second's (Split true): the first's are stepped up to the group
// across the split, which takes both lane by lane, and the second's from there on.
template <bool Split>
struct RowCoords {
    const Plane8& first;
    const Plane8& second;
    uint64_t s_row, t_row, s_row1, t_row1;
    int split;
    const Plane8* plane;  // the planes a is stepped on
    Coords8 a;

    AVX2_INLINE RowCoords(const Plane8& p, const Plane8& q, int y, int split_at)
        : first(p),
          second(q),
          s_row(coord_row(p.s, y)),
          t_row(coord_row(p.t, y)),
          s_row1(Split ? coord_row(q.s, y) : 0),
          t_row1(Split ? coord_row(q.t, y) : 0),
          split(split_at),
          plane(&p) {}

    AVX2_INLINE void start(int x) {
        if (Split && x >= split) {
            plane = &second;
            a = coords8_start(second, s_row1, t_row1, x);
        } else {
            plane = &first;
            a = coords8_start(first, s_row, t_row, x);
        }
    }
    // The coordinates of the eight pixels from x on (where the last start() left off).
    AVX2_INLINE void next(int x, __m256i* s, __m256i* t) {
        if (!Split) return coords8_next(a, first, s, t);
        coords8_next(a, *plane, s, t);
        if (plane == &first && x + 8 > split) {
            const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            const __m256i later = _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(split - x - 1));
            __m256i s2, t2;
            a = coords8_start(second, s_row1, t_row1, x);
            coords8_next(a, second, &s2, &t2);
            plane = &second;
            *s = _mm256_blendv_epi8(*s, s2, later);
            *t = _mm256_blendv_epi8(*t, t2, later);
        }
    }
};

// A span's pixels x0 <= x < x1 of row y, eight a step, each group's texels read before
// the group before it is filtered (the filter waits long for its texels, and the groups'
// work does not overlap enough on its own). The last group
// ends at the span's end, overlapping the one before it, whose pixels it writes again
// with the same values: its destination is read before any of the span's pixels is
// written. A span of fewer than eight pixels is one group whose lanes past the end
// repeat the first: any coordinates address texels of the texture, but these take no
// gathers that the span's own pixels do not need.
template <bool Pow2, bool Over, bool Tint, bool Split>
AVX2_INLINE void linear_span(const Linear8<Pow2>& k, RowCoords<Split>& c, uint32_t* row, int x0, int x1) {
    __m256i s, t;
    auto dst = [&](int x) AVX2_ALWAYS {
        return Over ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)) : _mm256_setzero_si256();
    };
    c.start(x0);
    if (x1 - x0 < 8) {
        const int n = x1 - x0;
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i from = _mm256_and_si256(lane, _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lane));
        c.next(x0, &s, &t);
        const Fetch8 f = fetch8(k, _mm256_permutevar8x32_epi32(s, from), _mm256_permutevar8x32_epi32(t, from));
        finish8<Pow2, Over, Tint>(k, row + x0, n, Over ? load8(row + x0, n) : _mm256_setzero_si256(), f);
        return;
    }
    const int last = x1 - 8;
    const __m256i last_dst = dst(last);
    c.next(x0, &s, &t);
    Fetch8 f = fetch8(k, s, t);
    int x = x0;
    for (; x + 8 < last; x += 8) {
        c.next(x + 8, &s, &t);
        const Fetch8 g = fetch8(k, s, t);
        finish8<Pow2, Over, Tint>(k, row + x, 8, dst(x), f);
        f = g;
    }
    if (x < last) {
        c.start(last);
        c.next(last, &s, &t);
        const Fetch8 g = fetch8(k, s, t);
        finish8<Pow2, Over, Tint>(k, row + x, 8, dst(x), f);
        f = g;
    }
    finish8<Pow2, Over, Tint>(k, row + last, 8, last_dst, f);
}

// Every group is blended, transparent texels or not: a transparent source over leaves
// the pixel as it is, and on rotated sprites a test to skip such groups costs more in
// mispredicted branches than it saves. Where the pair's triangles have the same planes,
// the spans are walked on those alone (on rotated quads the corners' rounding often
// gives the two triangles planes a little apart).
template <bool Pow2, bool Over, bool Tint>
AVX2 void span_linear(const Shade& sh, const Span* spans, int count) {
    const Linear8<Pow2> k(sh);
    const Plane8 first = plane8(sh.s, sh.t);
    const bool one_plane = sh.s1 == sh.s && sh.t1 == sh.t;
    const Plane8 second = one_plane ? first : plane8(sh.s1, sh.t1);
    for (const Span* sp = spans; sp < spans + count; ++sp) {
        uint32_t* row = sh.pixels + static_cast<size_t>(sp->y) * sh.pitch;
        if (one_plane) {
            RowCoords<false> c(first, first, sp->y, sp->x1);
            linear_span<Pow2, Over, Tint>(k, c, row, sp->x0, sp->x1);
        } else {
            RowCoords<true> c(first, second, sp->y, sp->split);
            linear_span<Pow2, Over, Tint>(k, c, row, sp->x0, sp->x1);
        }
    }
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
