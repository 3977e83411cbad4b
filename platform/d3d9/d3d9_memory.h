// Pixel storage for surfaces and decoded images. Large blocks are asked for in transparent
// huge pages: faulting tens of megabytes in 4 KB pages costs as much as filling them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// count 32-bit pixels, contents undefined; none when the memory cannot be had.
uint32_t* pixels_alloc(size_t count);
void pixels_free(uint32_t* pixels);

struct PixelsFree {
    void operator()(uint32_t* pixels) const { pixels_free(pixels); }
};
using PixelBlock = std::unique_ptr<uint32_t[], PixelsFree>;
