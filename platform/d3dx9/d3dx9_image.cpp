// The image record: allocation under the size limits, and the choice of decoder by the
// file's signature (the name of a file never decides its format).
#include <cstring>

#include "platform/d3d9/d3d9_memory.h"
#include "platform/d3dx9/d3dx9_image.h"

namespace d3dx {

HRESULT image_alloc(Image* image, uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) return D3DXERR_INVALIDDATA;
    if (width > IMAGE_SIDE_MAX || height > IMAGE_SIDE_MAX) return D3DXERR_INVALIDDATA;
    if (width * height > IMAGE_PIXEL_BUDGET) return D3DXERR_INVALIDDATA;
    uint32_t* pixels = ::pixels_alloc(width * height);
    if (pixels == nullptr) return E_OUTOFMEMORY;
    image->pixels = pixels;
    image->width = static_cast<uint32_t>(width);
    image->height = static_cast<uint32_t>(height);
    return D3D_OK;
}

void image_free(Image* image) {
    ::pixels_free(image->pixels);
    image->pixels = nullptr;
}

static bool starts_with(const uint8_t* data, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(data, magic, length) == 0;
}

HRESULT image_decode(const uint8_t* data, size_t size, Image* image) {
    if (data == nullptr) return D3DXERR_INVALIDDATA;
    if (starts_with(data, size, "\x89PNG\r\n\x1a\n", 8)) return image_decode_png(data, size, image);
    if (starts_with(data, size, "\xFF\xD8\xFF", 3)) return image_decode_jpeg(data, size, image);
    if (starts_with(data, size, "BM", 2)) return image_decode_bmp(data, size, image);
    return D3DXERR_INVALIDDATA;
}

}  // namespace d3dx
