// The per-pixel arithmetic shared by the general span and the fast spans, so both give
// the same pixels: attribute planes, texel addressing and filters, the stage-0 combine
// and the blend. Not for use outside platform/d3d9.
// Texture coordinates are biased fixed-point texels with 8 fraction bits (bilinear
// weights are 8-bit, sums rounded once); colours are 8-bit with results rounded to
// nearest and clamped. Pixels are 0xAARRGGBB.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/d3d9/d3d9.h"

// An attribute over the screen: value at pixel (x, y) = (c + gy * y) + gx * x, always
// evaluated in that order so that every path computes the same bits.
struct Plane {
    double c;
    double gx;
    double gy;
};

inline double plane_row(const Plane& p, int y) { return p.c + p.gy * static_cast<double>(y); }
inline double plane_at(const Plane& p, double row, int x) {
    return row + p.gx * static_cast<double>(x);
}

constexpr int TEXEL_FRACTION_BITS = 8;
constexpr int TEXEL_ONE = 1 << TEXEL_FRACTION_BITS;

// A texture coordinate over the screen, in 1/2^32 of its fixed-point unit: the coordinate
// at pixel (x, y) is the top 32 bits of c + gy * y + gx * x, summed modulo 2^64. Each term
// is the exact affine value floored, so two triangles on one affine map share a plane,
// and every covered pixel (whose coordinate fits) gets the same bits in any order of the
// sums, stepped or multiplied.
struct CoordPlane {
    uint64_t c;
    uint64_t gx;
    uint64_t gy;
};

constexpr int COORD_PLANE_BITS = 32;

inline uint64_t coord_row(const CoordPlane& p, int y) {
    return p.c + p.gy * static_cast<uint64_t>(static_cast<int64_t>(y));
}
inline int coord_at(const CoordPlane& p, uint64_t row, int x) {
    return static_cast<int>(
        static_cast<uint32_t>((row + p.gx * static_cast<uint64_t>(static_cast<int64_t>(x))) >> COORD_PLANE_BITS));
}
inline bool operator==(const CoordPlane& a, const CoordPlane& b) {
    return a.c == b.c && a.gx == b.gx && a.gy == b.gy;
}

// Biased texel indices of covered pixels lie in [0, INDEX_LIMIT); wrapping and mirroring
// hold any index to that range first, so that every read stays inside the texture.
constexpr int INDEX_LIMIT = 1 << 24;

enum class Filter { point, linear };

// How the blend combines source and destination: the source as it is (blending off, or
// ONE and ZERO), source over destination (SRCALPHA and INVSRCALPHA), or anything else.
enum class BlendKind { copy, over, other };

// Everything the pixels of one triangle (or rectangle) need, set up once.
struct Shade {
    uint32_t* pixels;
    int pitch;
    uint32_t store_or;  // 0xFF000000 on X8R8G8B8 targets: ORed into every pixel read and written

    // Stage-0 texture; texels is none when the stage reads as white.
    const uint32_t* texels;
    int tex_width, tex_height, tex_pitch;
    uint32_t alpha_or;
    Filter filter;
    DWORD address_u, address_v;
    int bias_u, bias_v;  // whole texels added to keep coordinates positive
    CoordPlane s, t;     // biased texel coordinates in 1/256 texel units
    CoordPlane s1, t1;   // the same for a second triangle drawn with this shade

    // Diffuse colour: one value, or four channel planes (a, r, g, b) for Gouraud shading.
    bool flat;
    uint32_t diffuse;
    Plane channel[4];

    DWORD color_op, color_arg1, color_arg2;
    DWORD alpha_op, alpha_arg1, alpha_arg2;

    bool blend;
    DWORD src_blend, dst_blend;

    // What the fast rows test, derived from the above once per triangle.
    BlendKind blend_kind;
    bool solid;            // no texture read and a flat diffuse: every pixel's source is
    uint32_t solid_color;  // this colour
    bool tinted;           // the stage result is modulate(texture, tint) for every texel
    uint32_t tint;
    bool pow2_wrap;        // power-of-two sides, rows a width apart, wrap addressing on both axes
};

// The pixels x0 <= x < x1 of row y; those from split on belong to the second triangle of
// a pair and take its texture planes (s1, t1). A single triangle's spans split at x1.
struct Span {
    int y, x0, x1, split;
};

// Shades a triangle's (or rectangle's) spans, all inside the target.
using SpanFn = void (*)(const Shade& shade, const Span* spans, int count);

// Rounded x / 255 for x up to 2 * 255 * 255.
inline uint32_t div255(uint32_t x) { return (x + 127) / 255; }

inline uint32_t channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }
inline uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

inline uint32_t modulate(uint32_t x, uint32_t y) {
    return pack(div255(channel(x, 24) * channel(y, 24)), div255(channel(x, 16) * channel(y, 16)),
                div255(channel(x, 8) * channel(y, 8)), div255(channel(x, 0) * channel(y, 0)));
}

// Any addressing mode of a biased texel index (the bias is a multiple of twice the side).
inline int address(int i, int size, int bias, DWORD mode) {
    if (mode == D3DTADDRESS_CLAMP) return std::clamp(i - bias, 0, size - 1);
    i = std::clamp(i, 0, INDEX_LIMIT);
    if (mode == D3DTADDRESS_MIRROR) {
        int m = i % (2 * size);
        return std::min(m, 2 * size - 1 - m);
    }
    return i % size;
}

inline uint32_t texel(const Shade& sh, int x, int y) {
    return sh.texels[static_cast<size_t>(y) * sh.tex_pitch + x] | sh.alpha_or;
}

// Bilinear blend of four texels with 8-bit weights; one rounding per channel.
inline uint32_t bilinear(uint32_t t00, uint32_t t01, uint32_t t10, uint32_t t11, int fx,
                         int fy) {
    uint32_t w00 = (TEXEL_ONE - fx) * (TEXEL_ONE - fy);
    uint32_t w01 = fx * (TEXEL_ONE - fy);
    uint32_t w10 = (TEXEL_ONE - fx) * fy;
    uint32_t w11 = fx * fy;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t v = channel(t00, shift) * w00 + channel(t01, shift) * w01 +
                     channel(t10, shift) * w10 + channel(t11, shift) * w11;
        out |= ((v + (1u << (2 * TEXEL_FRACTION_BITS - 1))) >> (2 * TEXEL_FRACTION_BITS)) << shift;
    }
    return out;
}

// Samples at biased fixed-point coordinates (s, t), any addressing mode.
inline uint32_t sample_point(const Shade& sh, int s, int t) {
    int x = address((s + TEXEL_ONE / 2) >> TEXEL_FRACTION_BITS, sh.tex_width, sh.bias_u,
                    sh.address_u);
    int y = address((t + TEXEL_ONE / 2) >> TEXEL_FRACTION_BITS, sh.tex_height, sh.bias_v,
                    sh.address_v);
    return texel(sh, x, y);
}

inline uint32_t sample_linear(const Shade& sh, int s, int t) {
    int i = s >> TEXEL_FRACTION_BITS;
    int j = t >> TEXEL_FRACTION_BITS;
    int x0 = address(i, sh.tex_width, sh.bias_u, sh.address_u);
    int x1 = address(i + 1, sh.tex_width, sh.bias_u, sh.address_u);
    int y0 = address(j, sh.tex_height, sh.bias_v, sh.address_v);
    int y1 = address(j + 1, sh.tex_height, sh.bias_v, sh.address_v);
    return bilinear(texel(sh, x0, y0), texel(sh, x1, y0), texel(sh, x0, y1), texel(sh, x1, y1),
                    s & (TEXEL_ONE - 1), t & (TEXEL_ONE - 1));
}

// A Gouraud channel value at a pixel, rounded and clamped (the plane carries the +0.5).
inline uint32_t channel_value(double v) {
    return v <= 0.0 ? 0u : v >= 255.0 ? 255u : static_cast<uint32_t>(v);
}

// One stage-0 argument: the texture (white without one) or the diffuse colour.
inline uint32_t stage_arg(DWORD arg, uint32_t tex, uint32_t diffuse) {
    return (arg & 0x7) == D3DTA_TEXTURE ? tex : diffuse;
}

inline uint32_t stage_op(DWORD op, uint32_t a1, uint32_t a2, uint32_t current) {
    switch (op) {
    case D3DTOP_DISABLE: return current;
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    default: return modulate(a1, a2);
    }
}

// The stage-0 result: colour from the colour operation, alpha from the alpha operation;
// a disabled colour operation disables the whole stage.
inline uint32_t combine(const Shade& sh, uint32_t tex, uint32_t diffuse) {
    if (sh.color_op == D3DTOP_DISABLE) return diffuse;
    uint32_t c = stage_op(sh.color_op, stage_arg(sh.color_arg1, tex, diffuse),
                          stage_arg(sh.color_arg2, tex, diffuse), diffuse);
    uint32_t a = stage_op(sh.alpha_op, stage_arg(sh.alpha_arg1, tex, diffuse),
                          stage_arg(sh.alpha_arg2, tex, diffuse), diffuse);
    return (c & 0x00FFFFFFu) | (a & 0xFF000000u);
}

// One blend factor for the three colour channels (rgb) and for alpha, from 0 to 255.
struct Factor {
    uint32_t rgb[3];  // factors of b, g, r
    uint32_t a;
};

inline Factor blend_factor(DWORD f, uint32_t src, uint32_t dst) {
    uint32_t as = channel(src, 24);
    uint32_t ad = channel(dst, 24);
    auto all = [](uint32_t v) { return Factor{{v, v, v}, v}; };
    auto each = [](uint32_t c, bool inv) {
        Factor r;
        for (int i = 0; i < 3; ++i) r.rgb[i] = inv ? 255 - channel(c, 8 * i) : channel(c, 8 * i);
        r.a = inv ? 255 - channel(c, 24) : channel(c, 24);
        return r;
    };
    switch (f) {
    case D3DBLEND_ZERO: return all(0);
    case D3DBLEND_ONE: return all(255);
    case D3DBLEND_SRCCOLOR: return each(src, false);
    case D3DBLEND_INVSRCCOLOR: return each(src, true);
    case D3DBLEND_SRCALPHA: return all(as);
    case D3DBLEND_INVSRCALPHA: return all(255 - as);
    case D3DBLEND_DESTALPHA: return all(ad);
    case D3DBLEND_INVDESTALPHA: return all(255 - ad);
    case D3DBLEND_DESTCOLOR: return each(dst, false);
    case D3DBLEND_INVDESTCOLOR: return each(dst, true);
    case D3DBLEND_SRCALPHASAT: {
        uint32_t v = as < 255 - ad ? as : 255 - ad;
        return Factor{{v, v, v}, 255};
    }
    default: return all(0);
    }
}

// The blend with the add operation. The "both" factors set the source and destination
// factors together: BOTHSRCALPHA is (As, 1 - As), BOTHINVSRCALPHA is (1 - As, As).
inline uint32_t blend_general(const Shade& sh, uint32_t src, uint32_t dst) {
    DWORD sf = sh.src_blend;
    DWORD df = sh.dst_blend;
    if (sf == D3DBLEND_BOTHSRCALPHA) {
        sf = D3DBLEND_SRCALPHA;
        df = D3DBLEND_INVSRCALPHA;
    } else if (sf == D3DBLEND_BOTHINVSRCALPHA) {
        sf = D3DBLEND_INVSRCALPHA;
        df = D3DBLEND_SRCALPHA;
    } else if (df == D3DBLEND_BOTHSRCALPHA) {
        df = D3DBLEND_INVSRCALPHA;
    } else if (df == D3DBLEND_BOTHINVSRCALPHA) {
        df = D3DBLEND_SRCALPHA;
    }
    Factor fs = blend_factor(sf, src, dst);
    Factor fd = blend_factor(df, src, dst);
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t v = div255(channel(src, 8 * i) * fs.rgb[i] + channel(dst, 8 * i) * fd.rgb[i]);
        out |= (v > 255 ? 255 : v) << (8 * i);
    }
    uint32_t a = div255(channel(src, 24) * fs.a + channel(dst, 24) * fd.a);
    return out | (a > 255 ? 255 : a) << 24;
}

// Source over destination with the SRCALPHA / INVSRCALPHA pair, all four channels.
inline uint32_t blend_over(uint32_t src, uint32_t dst) {
    uint32_t a = src >> 24;
    if (a == 255) return src;
    if (a == 0) return dst;
    uint32_t ia = 255 - a;
    return pack(div255(a * a + channel(dst, 24) * ia), div255(channel(src, 16) * a + channel(dst, 16) * ia),
                div255(channel(src, 8) * a + channel(dst, 8) * ia),
                div255(channel(src, 0) * a + channel(dst, 0) * ia));
}
