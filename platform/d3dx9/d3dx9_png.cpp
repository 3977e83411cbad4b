// PNG decoding through libpng: every colour type and depth (palette, grey, grey + alpha,
// RGB, RGBA; 1 to 16 bits; interlaced or not) becomes 8-bit BGRA. The image has alpha
// when its colour type carries alpha or it has a tRNS chunk. 16-bit samples are scaled
// to 8 bits with rounding. The whole file must be present up to IEND. Only the chunks that
// make the image are used (IHDR, PLTE, tRNS, IDAT, IEND): every other chunk, text, ICC
// profile or unknown, is read past and dropped, with nothing of it inflated or kept, and
// no chunk libpng holds in memory may take more than PNG_CHUNK_MEMORY_MAX bytes.
// libpng reports errors by longjmp: the frame that calls setjmp holds no C++ object with
// a destructor, and everything it allocates lives in a PngDecode owned by the caller.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/d3dx9/d3dx9_image.h"

namespace d3dx {

constexpr png_alloc_size_t PNG_CHUNK_MEMORY_MAX = 1u << 20;

namespace {

struct PngDecode {
    const uint8_t* data;
    size_t size;
    size_t pos;
    png_structp png;
    png_infop info;
    Image image;
    png_bytep* rows;
    HRESULT result;  // what a longjmp out of libpng means
};

}  // namespace

static void png_read_memory(png_structp png, png_bytep out, size_t length) {
    auto* d = static_cast<PngDecode*>(png_get_io_ptr(png));
    if (length > d->size - d->pos) png_error(png, "truncated");
    std::memcpy(out, d->data + d->pos, length);
    d->pos += length;
}

static void png_on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void png_on_warning(png_structp, png_const_charp) {}

// Runs libpng over the file; the caller frees what PngDecode holds whatever the result.
static HRESULT png_decode_run(PngDecode* d) {
    if (setjmp(png_jmpbuf(d->png))) return d->result;

    png_set_read_fn(d->png, d, png_read_memory);
    png_set_user_limits(d->png, IMAGE_SIDE_MAX, IMAGE_SIDE_MAX);
    png_set_keep_unknown_chunks(d->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(d->png, PNG_CHUNK_MEMORY_MAX);
    png_read_info(d->png, d->info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(d->png, d->info, &width, &height, &depth, &colour, &interlace, nullptr,
                 nullptr);
    d->image.has_alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 ||
                         png_get_valid(d->png, d->info, PNG_INFO_tRNS) != 0;

    png_set_expand(d->png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(d->png);
    png_set_gray_to_rgb(d->png);
    png_set_bgr(d->png);
    if (!d->image.has_alpha) png_set_filler(d->png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(d->png);
    png_read_update_info(d->png, d->info);
    if (png_get_rowbytes(d->png, d->info) != static_cast<size_t>(width) * 4) {
        return D3DXERR_INVALIDDATA;
    }

    HRESULT hr = image_alloc(&d->image, width, height);
    if (FAILED(hr)) return hr;
    d->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (d->rows == nullptr) return E_OUTOFMEMORY;
    for (png_uint_32 y = 0; y < height; ++y) {
        d->rows[y] = reinterpret_cast<png_bytep>(d->image.pixels + static_cast<size_t>(y) * width);
    }
    png_read_image(d->png, d->rows);
    png_read_end(d->png, nullptr);
    return D3D_OK;
}

HRESULT image_decode_png(const uint8_t* data, size_t size, Image* image) {
    PngDecode d{};
    d.data = data;
    d.size = size;
    d.result = D3DXERR_INVALIDDATA;
    d.image.file_format = D3DXIFF_PNG;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, png_on_error, png_on_warning);
    if (d.png == nullptr) return E_OUTOFMEMORY;
    d.info = png_create_info_struct(d.png);
    HRESULT hr = d.info != nullptr ? png_decode_run(&d) : E_OUTOFMEMORY;
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    std::free(d.rows);
    if (FAILED(hr)) {
        image_free(&d.image);
        return hr;
    }
    *image = d.image;
    return D3D_OK;
}

}  // namespace d3dx
