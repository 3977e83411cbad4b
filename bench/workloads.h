// The workloads that the renderers of the benchmarks draw alike, so each peer draws the
// same frame: 5120 rotated 32 x 32 sprites of a soft disc on 800 x 600, and the showcase
// frame at any size (a rotated bilinear picture 4.7 times the screen, the framed material
// with its soft band, black bars, a 50% dimmer). Images are 0xAARRGGBB, straight alpha
// unless premultiplied is asked for.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace workloads {

constexpr int SPRITES = 5120, SPRITE_SIDE = 32;

// The soft disc: opaque inside half the radius, fading to transparent at the rim.
inline std::vector<uint32_t> disc_pixels(bool premultiplied) {
    std::vector<uint32_t> px(SPRITE_SIDE * SPRITE_SIDE);
    for (int y = 0; y < SPRITE_SIDE; ++y)
        for (int x = 0; x < SPRITE_SIDE; ++x) {
            double d = std::hypot(x + 0.5 - 16, y + 0.5 - 16) / 16;
            uint32_t a = d >= 1 ? 0 : d < 0.5 ? 255 : static_cast<uint32_t>(255 * (1 - d) * 2);
            uint32_t c = premultiplied ? 255 * a / 255 : 255;
            px[y * SPRITE_SIDE + x] = a << 24 | c << 16 | (c * 3 / 4) << 8 | (c / 2);
        }
    return px;
}

// Sprite centres on the 800 x 600 target and their angles (radians).
struct Sprite {
    double x, y, angle;
};

inline std::vector<Sprite> sprite_layout() {
    std::vector<Sprite> s(SPRITES);
    uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    for (Sprite& sp : s) sp = {next() * 800, next() * 600, next() * 2 * M_PI};
    return s;
}

// A placed quad: centre, size on screen, rotation (radians, counter-clockwise on screen).
struct Placement {
    double cx, cy, w, h, angle;
};

// The corners of a placed quad, top-left, top-right, bottom-left, bottom-right before the
// rotation.
struct Corners {
    float x[4], y[4];
};

inline Corners quad_corners(const Placement& p) {
    const float c = static_cast<float>(std::cos(p.angle)), s = static_cast<float>(std::sin(p.angle));
    const float hw = static_cast<float>(p.w / 2), hh = static_cast<float>(p.h / 2);
    const float dx[4] = {-hw, hw, -hw, hw}, dy[4] = {-hh, -hh, hh, hh};
    Corners q;
    for (int i = 0; i < 4; ++i) {
        q.x[i] = static_cast<float>(p.cx) + dx[i] * c + dy[i] * s;
        q.y[i] = static_cast<float>(p.cy) - dx[i] * s + dy[i] * c;
    }
    return q;
}

constexpr int PICTURE_W = 1024, PICTURE_H = 768;
constexpr double PICTURE_ZOOM = 4.717, PICTURE_ANGLE = -10.0 * M_PI / 180.0;
constexpr double PICTURE_SHIFT_X = 27, PICTURE_SHIFT_Y = 100;

// An opaque picture with detail everywhere.
inline std::vector<uint32_t> picture_pixels(int w, int h) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint32_t r = (x * 255 / w) ^ (seed >> 28), g = (y * 255 / h), b = (x + y) & 0xFF;
            px[static_cast<size_t>(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return px;
}

// The material: an opaque 64-pixel frame, a 32-pixel soft alpha band inside it and a
// transparent centre.
inline std::vector<uint32_t> material_pixels(int w, int h, bool premultiplied) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
            uint32_t a = edge < 64 ? 255 : edge < 96 ? 255 * (96 - edge) / 32 : 0;
            uint32_t r = 200, g = 160, b = 60;
            if (premultiplied) r = r * a / 255, g = g * a / 255, b = b * a / 255;
            px[static_cast<size_t>(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
        }
    return px;
}

struct Showcase {
    Placement picture, material;
    double bar_left, bar_right;  // material's left and right edges; bars outside them
};

inline Showcase showcase_layout(int W, int H) {
    double fit = std::min(W / 1024.0, H / 768.0);
    Showcase s;
    s.picture = {W / 2.0 + PICTURE_SHIFT_X, H / 2.0 + PICTURE_SHIFT_Y, PICTURE_W * PICTURE_ZOOM * fit,
                 PICTURE_H * PICTURE_ZOOM * fit, PICTURE_ANGLE};
    s.material = {W / 2.0, H / 2.0, 1024 * fit, 768 * fit, 0};
    s.bar_left = W / 2.0 - 512 * fit;
    s.bar_right = W / 2.0 + 512 * fit;
    return s;
}

// The showcase frame's quads after the picture and the material, untextured: the bars
// (when the material leaves room for them) and the dimmer over the whole screen.
struct PlainQuad {
    Placement place;
    uint32_t color;
};

inline std::vector<PlainQuad> showcase_plain_quads(const Showcase& s, int W, int H) {
    std::vector<PlainQuad> q;
    const double bw = s.bar_left;
    if (bw > 0) {
        q.push_back({{bw / 2, H / 2.0, bw, static_cast<double>(H), 0}, 0xFF000000});
        q.push_back({{W - bw / 2, H / 2.0, bw, static_cast<double>(H), 0}, 0xFF000000});
    }
    q.push_back({{W / 2.0, H / 2.0, static_cast<double>(W), static_cast<double>(H), 0}, 0x80000000});
    return q;
}

}  // namespace workloads
