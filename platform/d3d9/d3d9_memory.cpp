// Pixel blocks: malloc for small ones, 2 MB aligned and advised into huge pages from 8 MB.
#include "platform/d3d9/d3d9_memory.h"

#include <sys/mman.h>

#include <cstdlib>

constexpr size_t HUGE_PAGE = 2u << 20;
constexpr size_t HUGE_PAGE_FROM = 4 * HUGE_PAGE;

uint32_t* pixels_alloc(size_t count) {
    if (count > SIZE_MAX / sizeof(uint32_t)) return nullptr;
    size_t bytes = count * sizeof(uint32_t);
    if (bytes < HUGE_PAGE_FROM) return static_cast<uint32_t*>(std::malloc(bytes != 0 ? bytes : 1));
    size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* p = std::aligned_alloc(HUGE_PAGE, rounded);
    if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);
    return static_cast<uint32_t*>(p);
}

void pixels_free(uint32_t* pixels) { std::free(pixels); }
