// The pixman side of the benchmark workloads that several benchmarks compare with, so
// that each comparison runs the same peer code: the sprite workload composited over its
// 800 x 600 target, and the helpers that place images.
#pragma once

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/workloads.h"

namespace pixman_peer {

using workloads::Placement;

inline pixman_image_t* pixman_image(int w, int h, pixman_format_code_t f, std::vector<uint32_t>& px) {
    return pixman_image_create_bits(f, w, h, px.data(), w * 4);
}

// Composites src (sw x sh) over dst placed as p: the transform maps destination pixels back
// to source pixels, bilinear, no repeat; dst_box limits the work to the placed quad's box.
inline void pixman_place(pixman_image_t* src, int sw, int sh, pixman_image_t* dst, const Placement& p) {
    double sx = sw / p.w, sy = sh / p.h;
    double c = std::cos(p.angle), s = std::sin(p.angle);
    // dest -> source: translate(-centre), rotate back, scale, translate to source centre.
    pixman_f_transform ft;
    pixman_f_transform_init_identity(&ft);
    pixman_f_transform_translate(&ft, nullptr, -p.cx, -p.cy);
    pixman_f_transform_rotate(&ft, nullptr, c, -s);
    pixman_f_transform_scale(&ft, nullptr, sx, sy);
    pixman_f_transform_translate(&ft, nullptr, sw / 2.0, sh / 2.0);
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &ft);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    double ex = std::abs(p.w * c) / 2 + std::abs(p.h * s) / 2, ey = std::abs(p.w * s) / 2 + std::abs(p.h * c) / 2;
    int dw = pixman_image_get_width(dst), dh = pixman_image_get_height(dst);
    int x0 = std::max(0, static_cast<int>(std::floor(p.cx - ex))), y0 = std::max(0, static_cast<int>(std::floor(p.cy - ey)));
    int x1 = std::min(dw, static_cast<int>(std::ceil(p.cx + ex))), y1 = std::min(dh, static_cast<int>(std::ceil(p.cy + ey)));
    if (x0 >= x1 || y0 >= y1) return;
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
}

inline void pixman_solid(pixman_image_t* dst, pixman_op_t op, uint32_t argb, int x, int y, int w, int h) {
    pixman_color_t c = {static_cast<uint16_t>(((argb >> 16) & 0xFF) * 0x101 * (argb >> 24) / 255),
                        static_cast<uint16_t>(((argb >> 8) & 0xFF) * 0x101 * (argb >> 24) / 255),
                        static_cast<uint16_t>((argb & 0xFF) * 0x101 * (argb >> 24) / 255),
                        static_cast<uint16_t>((argb >> 24) * 0x101)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&c);
    pixman_image_composite32(op, solid, nullptr, dst, 0, 0, 0, 0, x, y, w, h);
    pixman_image_unref(solid);
}

struct PixmanSprites {
    static constexpr int SIDE = workloads::SPRITE_SIDE;
    std::vector<uint32_t> dst_px = std::vector<uint32_t>(800 * 600), disc_px = workloads::disc_pixels(true);
    pixman_image_t *dst, *disc;
    std::vector<workloads::Sprite> sprites = workloads::sprite_layout();
    PixmanSprites() {
        dst = pixman_image(800, 600, PIXMAN_x8r8g8b8, dst_px);
        disc = pixman_image(SIDE, SIDE, PIXMAN_a8r8g8b8, disc_px);
    }
    ~PixmanSprites() {
        pixman_image_unref(dst);
        pixman_image_unref(disc);
    }
    void frame() {
        pixman_solid(dst, PIXMAN_OP_SRC, 0xFF000000, 0, 0, 800, 600);
        for (const workloads::Sprite& s : sprites) pixman_place(disc, SIDE, SIDE, dst, {s.x, s.y, SIDE, SIDE, s.angle});
    }
};

}  // namespace pixman_peer
