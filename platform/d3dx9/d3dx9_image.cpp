// The image record: allocation under the size limits, and the choice of decoder by the
// file's signature (the name of a file never decides its format).
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "platform/d3dx9/d3dx9_image.h"

namespace d3dx {

// Large pixel buffers are asked for in transparent huge pages: faulting tens of megabytes
// in 4 KB pages costs as much as decoding into them.
constexpr size_t HUGE_PAGE = 2u << 20;
constexpr size_t HUGE_PAGE_FROM = 4 * HUGE_PAGE;

static void* pixels_alloc(size_t bytes) {
    if (bytes < HUGE_PAGE_FROM) return std::malloc(bytes);
    size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* p = std::aligned_alloc(HUGE_PAGE, rounded);
    if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

HRESULT image_alloc(Image* image, uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) return D3DXERR_INVALIDDATA;
    if (width > IMAGE_SIDE_MAX || height > IMAGE_SIDE_MAX) return D3DXERR_INVALIDDATA;
    if (width * height > IMAGE_PIXEL_BUDGET) return D3DXERR_INVALIDDATA;
    auto* pixels = static_cast<uint32_t*>(pixels_alloc(width * height * sizeof(uint32_t)));
    if (pixels == nullptr) return E_OUTOFMEMORY;
    image->pixels = pixels;
    image->width = static_cast<uint32_t>(width);
    image->height = static_cast<uint32_t>(height);
    return D3D_OK;
}

void image_free(Image* image) {
    std::free(image->pixels);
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
