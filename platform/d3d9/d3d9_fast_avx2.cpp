// The texture rows in AVX2, four pixels a step, for processors that have it (chosen at
// run time; the file itself is built for the baseline processor). The same integers as
// sample_point_pow2(), bilinear(), modulate() and blend_over(): for bilinear, rows of
// texels weighted first, then columns, one rounding; the blend in 16-bit lanes with an
// exact division by 255.
#include <immintrin.h>

#include <algorithm>

#include "platform/d3d9/d3d9_fast.h"

#if defined(__x86_64__)

namespace {

constexpr int CHUNK = 256;  // pixels whose texture coordinates are made at once

#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i div255_epu16(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

// Fixed-point texture coordinates of the pixels x0 <= x < x1 of row y, four a step (a
// range is filled up to the next multiple of four).
AVX2 inline void coordinates(const Plane& s, const Plane& t, int y, int x0, int x1, int* s_out,
                             int* t_out) {
    const __m256d s_base = _mm256_set1_pd(plane_row(s, y)), t_base = _mm256_set1_pd(plane_row(t, y));
    const __m256d s_gx = _mm256_set1_pd(s.gx), t_gx = _mm256_set1_pd(t.gx);
    __m256d xs = _mm256_set_pd(x0 + 3, x0 + 2, x0 + 1, x0);
    const __m256d four = _mm256_set1_pd(4.0);
    for (int x = x0; x < x1; x += 4, s_out += 4, t_out += 4, xs = _mm256_add_pd(xs, four)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s_out),
                         _mm256_cvttpd_epi32(_mm256_add_pd(s_base, _mm256_mul_pd(s_gx, xs))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t_out),
                         _mm256_cvttpd_epi32(_mm256_add_pd(t_base, _mm256_mul_pd(t_gx, xs))));
    }
}

// Each pixel's 16-bit value v (low bits of its 32-bit lane) in all four of its channel
// lanes, for the four pixels.
AVX2 inline __m256i per_channel(__m128i v) {
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    return _mm256_cvtepu8_epi16(_mm_shuffle_epi8(v, spread));
}

// The first and the second texel of each pair: (a0 a1 b0 b1), (c0 c1 d0 d1) give
// (a0 b0 c0 d0) and (a1 b1 c1 d1).
AVX2 inline __m128i evens(__m128i x, __m128i y) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), 0x88));
}
AVX2 inline __m128i odds(__m128i x, __m128i y) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), 0xDD));
}

// Writes n (1 to 4) pixels of 16-bit channels src at out: modulated by the tint, copied or
// blended source over the destination, with the target's store bits.
template <bool Over, bool Tint>
AVX2 inline void write4(uint32_t* out, int n, __m256i src, __m256i tint, __m128i store_or) {
    const __m256i full = _mm256_set1_epi16(255);
    if (Tint) src = div255_epu16(_mm256_mullo_epi16(src, tint));
    alignas(16) uint32_t dst[4] = {0, 0, 0, 0};
    if (n == 4) {
        _mm_store_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(out)));
    } else {
        std::copy(out, out + n, dst);
    }
    if (Over) {
        __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
        __m256i d = _mm256_cvtepu8_epi16(_mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(dst)), store_or));
        src = div255_epu16(_mm256_add_epi16(_mm256_mullo_epi16(src, alpha),
                                            _mm256_mullo_epi16(d, _mm256_sub_epi16(full, alpha))));
    }
    __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(src, src), 0x08);
    __m128i packed = _mm_or_si128(_mm256_castsi256_si128(bytes), store_or);
    if (n == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
    } else {
        _mm_store_si128(reinterpret_cast<__m128i*>(dst), packed);
        std::copy(dst, dst + n, out);
    }
}

template <bool Over, bool Tint>
AVX2 void span_linear(const Shade& sh, const Span* spans, int count) {
    const Plane ps = sh.s, pt = sh.t, ps1 = sh.s1, pt1 = sh.t1;
    const int* texels = reinterpret_cast<const int*>(sh.texels);
    const __m128i width_mask = _mm_set1_epi32(sh.tex_width - 1);
    const __m128i height_mask = _mm_set1_epi32(sh.tex_height - 1);
    const __m128i row_shift = _mm_cvtsi32_si128(__builtin_ctz(static_cast<unsigned>(sh.tex_pitch)));
    const __m128i fraction = _mm_set1_epi32(TEXEL_ONE - 1);
    const __m128i one = _mm_set1_epi32(1);
    const __m256i full16 = _mm256_set1_epi16(TEXEL_ONE);
    const __m256i tint = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(sh.tint)));
    const __m128i store_or = _mm_set1_epi32(static_cast<int>(sh.store_or));
    // An X8R8G8B8 texture's alpha reads 0xFF; forcing it on the filtered result is the
    // same, as the weights sum to one.
    const short forced = sh.alpha_or != 0 ? 255 : 0;
    const __m256i alpha_or16 = _mm256_setr_epi16(0, 0, 0, forced, 0, 0, 0, forced, 0, 0, 0, forced, 0, 0, 0, forced);
    const bool may_skip = sh.alpha_or == 0;
    const __m128i alpha_bits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i even = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i odd = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    alignas(32) int s_fixed[CHUNK + 4];
    alignas(32) int t_fixed[CHUNK + 4];
    for (const Span* sp = spans; sp < spans + count; ++sp) {
        uint32_t* row = sh.pixels + static_cast<size_t>(sp->y) * sh.pitch;
        for (int chunk = sp->x0; chunk < sp->x1; chunk += CHUNK) {
            const int end = std::min(chunk + CHUNK, sp->x1);
            // The chunk's coordinates, each pixel on its triangle's planes; pixels past the
            // end get coordinates too, whose texels (always inside the texture) are read
            // and not used.
            const int split = std::clamp(sp->split, chunk, end);
            coordinates(ps, pt, sp->y, chunk, split, s_fixed, t_fixed);
            coordinates(ps1, pt1, sp->y, split, chunk + ((end - chunk + 3) & ~3), s_fixed + (split - chunk),
                        t_fixed + (split - chunk));
            for (int x = chunk; x < end; x += 4) {
                const int n = std::min(4, end - x);
                __m128i s4 = _mm_load_si128(reinterpret_cast<const __m128i*>(s_fixed + (x - chunk)));
                __m128i t4 = _mm_load_si128(reinterpret_cast<const __m128i*>(t_fixed + (x - chunk)));
                __m128i left = _mm_and_si128(_mm_srai_epi32(s4, TEXEL_FRACTION_BITS), width_mask);
                __m128i right = _mm_and_si128(_mm_add_epi32(left, one), width_mask);
                __m128i j = _mm_srai_epi32(t4, TEXEL_FRACTION_BITS);
                __m128i top = _mm_sll_epi32(_mm_and_si128(j, height_mask), row_shift);
                __m128i bottom = _mm_sll_epi32(_mm_and_si128(_mm_add_epi32(j, one), height_mask), row_shift);
                __m128i lt, rt, lb, rb;
                __m128i ot = _mm_add_epi32(top, left), ob = _mm_add_epi32(bottom, left);
                __m128i wraps = _mm_cmpeq_epi32(left, width_mask);
                if (_mm_testz_si128(wraps, wraps)) {
                    // No right neighbour wraps: each row's two texels are neighbours in memory.
                    auto pair = [&](int o) {
                        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + o));
                    };
                    __m128i t01 = _mm_unpacklo_epi64(pair(_mm_cvtsi128_si32(ot)), pair(_mm_extract_epi32(ot, 1)));
                    __m128i t23 = _mm_unpacklo_epi64(pair(_mm_extract_epi32(ot, 2)), pair(_mm_extract_epi32(ot, 3)));
                    __m128i b01 = _mm_unpacklo_epi64(pair(_mm_cvtsi128_si32(ob)), pair(_mm_extract_epi32(ob, 1)));
                    __m128i b23 = _mm_unpacklo_epi64(pair(_mm_extract_epi32(ob, 2)), pair(_mm_extract_epi32(ob, 3)));
                    lt = evens(t01, t23);
                    rt = odds(t01, t23);
                    lb = evens(b01, b23);
                    rb = odds(b01, b23);
                } else {
                    lt = _mm_i32gather_epi32(texels, ot, 4);
                    rt = _mm_i32gather_epi32(texels, _mm_add_epi32(top, right), 4);
                    lb = _mm_i32gather_epi32(texels, ob, 4);
                    rb = _mm_i32gather_epi32(texels, _mm_add_epi32(bottom, right), 4);
                }
                if (Over) {
                    // Sixteen transparent texels leave the four pixels as they are.
                    __m128i any = _mm_or_si128(_mm_or_si128(lt, rt), _mm_or_si128(lb, rb));
                    if (may_skip && _mm_testz_si128(any, alpha_bits)) continue;
                }
                __m256i wy = per_channel(_mm_and_si128(t4, fraction));
                __m256i wy_inverse = _mm256_sub_epi16(full16, wy);
                __m256i vl = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(lt), wy_inverse),
                                              _mm256_mullo_epi16(_mm256_cvtepu8_epi16(lb), wy));
                __m256i vr = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(rt), wy_inverse),
                                              _mm256_mullo_epi16(_mm256_cvtepu8_epi16(rb), wy));
                __m128i fx = _mm_and_si128(s4, fraction);
                __m256i wx = _mm256_castsi128_si256(
                    _mm_or_si128(_mm_slli_epi32(fx, 16), _mm_sub_epi32(_mm_set1_epi32(TEXEL_ONE), fx)));
                // Lane halves hold pixels 0 and 2 (low words) and 1 and 3 (high words).
                __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(vl, vr), _mm256_permutevar8x32_epi32(wx, even));
                __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(vl, vr), _mm256_permutevar8x32_epi32(wx, odd));
                const __m256i round = _mm256_set1_epi32(1 << 13);
                lo = _mm256_srli_epi32(_mm256_add_epi32(lo, round), 14);
                hi = _mm256_srli_epi32(_mm256_add_epi32(hi, round), 14);
                __m256i src = _mm256_or_si256(_mm256_packs_epi32(lo, hi), alpha_or16);  // pixels 0..3
                write4<Over, Tint>(row + x, n, src, tint, store_or);
            }
        }
    }
}

// Point-sampled texture spans, four pixels a step: the nearest texel of each pixel,
// modulated by the tint, copied or blended source over destination.
template <bool Over, bool Tint>
AVX2 void span_point(const Shade& sh, const Span* spans, int count) {
    const Plane ps = sh.s, pt = sh.t, ps1 = sh.s1, pt1 = sh.t1;
    const int* texels = reinterpret_cast<const int*>(sh.texels);
    const __m128i width_mask = _mm_set1_epi32(sh.tex_width - 1);
    const __m128i height_mask = _mm_set1_epi32(sh.tex_height - 1);
    const __m128i row_shift = _mm_cvtsi32_si128(__builtin_ctz(static_cast<unsigned>(sh.tex_pitch)));
    const __m128i half = _mm_set1_epi32(TEXEL_ONE / 2);
    const __m128i alpha_or = _mm_set1_epi32(static_cast<int>(sh.alpha_or));
    const __m128i alpha_bits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i tint = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(sh.tint)));
    const __m128i store_or = _mm_set1_epi32(static_cast<int>(sh.store_or));
    alignas(32) int s_fixed[CHUNK + 4];
    alignas(32) int t_fixed[CHUNK + 4];
    for (const Span* sp = spans; sp < spans + count; ++sp) {
        uint32_t* row = sh.pixels + static_cast<size_t>(sp->y) * sh.pitch;
        for (int chunk = sp->x0; chunk < sp->x1; chunk += CHUNK) {
            const int end = std::min(chunk + CHUNK, sp->x1);
            const int split = std::clamp(sp->split, chunk, end);
            coordinates(ps, pt, sp->y, chunk, split, s_fixed, t_fixed);
            coordinates(ps1, pt1, sp->y, split, chunk + ((end - chunk + 3) & ~3), s_fixed + (split - chunk),
                        t_fixed + (split - chunk));
            for (int x = chunk; x < end; x += 4) {
                const int n = std::min(4, end - x);
                __m128i s4 = _mm_load_si128(reinterpret_cast<const __m128i*>(s_fixed + (x - chunk)));
                __m128i t4 = _mm_load_si128(reinterpret_cast<const __m128i*>(t_fixed + (x - chunk)));
                __m128i column = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(s4, half), TEXEL_FRACTION_BITS), width_mask);
                __m128i line = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(t4, half), TEXEL_FRACTION_BITS), height_mask);
                __m128i at = _mm_add_epi32(_mm_sll_epi32(line, row_shift), column);
                __m128i src4 = _mm_cvtsi32_si128(texels[_mm_cvtsi128_si32(at)]);
                src4 = _mm_insert_epi32(src4, texels[_mm_extract_epi32(at, 1)], 1);
                src4 = _mm_insert_epi32(src4, texels[_mm_extract_epi32(at, 2)], 2);
                src4 = _mm_insert_epi32(src4, texels[_mm_extract_epi32(at, 3)], 3);
                src4 = _mm_or_si128(src4, alpha_or);
                // Four transparent texels leave the four pixels as they are.
                if (Over && _mm_testz_si128(src4, alpha_bits)) continue;
                __m256i src = _mm256_cvtepu8_epi16(src4);
                write4<Over, Tint>(row + x, n, src, tint, store_or);
            }
        }
    }
}

}  // namespace

bool avx2_available() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

SpanFn span_texture_avx2(Filter filter, bool over, bool tinted) {
    if (filter == Filter::point) {
        if (over) return tinted ? span_point<true, true> : span_point<true, false>;
        return tinted ? span_point<false, true> : span_point<false, false>;
    }
    if (over) return tinted ? span_linear<true, true> : span_linear<true, false>;
    return tinted ? span_linear<false, true> : span_linear<false, false>;
}

#else

bool avx2_available() { return false; }
SpanFn span_texture_avx2(Filter, bool, bool) { return nullptr; }

#endif
