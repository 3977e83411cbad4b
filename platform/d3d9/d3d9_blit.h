// Whole-image copies for Present: the back buffer into a rectangle of the window's pixels,
// copied when the sizes agree and scaled bilinearly (texel centres on the half pixel,
// edges clamped) when they do not. 32-bit pixels; the top byte is carried, not blended.
// Not for use outside platform/d3d9.
#pragma once

#include <cstdint>

struct BlitSource {
    const uint32_t* pixels;
    int width, height;
    int pitch;  // in pixels
};

struct BlitTarget {
    uint32_t* pixels;  // the rectangle's top-left pixel
    int width, height;
    int pitch;  // in pixels
};

void blit_image(const BlitTarget& dst, const BlitSource& src);
