// Image decoding and resampling behind the D3DX texture loaders (folder-local).
// Pixels are 32-bit 0xAARRGGBB values (memory order B, G, R, A), rows top-down with no
// padding; an image without alpha has alpha 0xFF everywhere. Decoders take any byte
// string: bad or truncated data gives D3DXERR_INVALIDDATA, sizes beyond the side limit or
// the pixel budget are refused before the pixel buffer is allocated, and a failed decode
// leaves nothing allocated and the output untouched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3dx9/d3dx9.h"

namespace d3dx {

constexpr uint64_t IMAGE_PIXEL_BUDGET = 64ull * 1024 * 1024;
constexpr uint32_t IMAGE_SIDE_MAX = 65536;

struct Image {
    uint32_t* pixels;  // width * height values, from image_alloc, freed by image_free
    uint32_t width;
    uint32_t height;
    bool has_alpha;
    D3DXIMAGE_FILEFORMAT file_format;
};

// Picks the decoder by the leading bytes (PNG, JPEG or BMP signature).
HRESULT image_decode(const uint8_t* data, size_t size, Image* image);
HRESULT image_decode_png(const uint8_t* data, size_t size, Image* image);
HRESULT image_decode_jpeg(const uint8_t* data, size_t size, Image* image);
HRESULT image_decode_bmp(const uint8_t* data, size_t size, Image* image);

// Checks the sides against the limits, then allocates the pixels (contents undefined).
HRESULT image_alloc(Image* image, uint64_t width, uint64_t height);
void image_free(Image* image);

// A block of 32-bit pixels: pitch in bytes between row starts.
struct PixelView {
    uint8_t* bits;
    uint32_t width;
    uint32_t height;
    size_t pitch;
    uint32_t* row(uint32_t y) const { return reinterpret_cast<uint32_t*>(bits + y * pitch); }
};

enum class ResampleFilter {
    none,    // no scaling: the image is copied to the top-left, texels beyond it are 0
    point,   // nearest texel
    linear,  // bilinear when enlarging, a tent as wide as the reduction when shrinking
};

struct ResampleOptions {
    ResampleFilter filter;
    bool mirror_u;  // texels beyond an edge mirror the image; otherwise they wrap around
    bool mirror_v;
};

// Scales src into dst (any sizes) with the given filter; E_OUTOFMEMORY if the scratch
// tables cannot be allocated.
HRESULT image_resample(const PixelView& src, const PixelView& dst, const ResampleOptions& options);

// Builds the next mip level: each texel of dst is the rounded average of the block of src
// it covers (2 x 2 when a side halves exactly, the whole side when it reduces to 1).
void image_reduce_box(const PixelView& src, const PixelView& dst);

}  // namespace d3dx
