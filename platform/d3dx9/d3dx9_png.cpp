// PNG decoding through libpng: every colour type and depth (palette, grey, grey + alpha,
// RGB, RGBA; 1 to 16 bits; interlaced or not) becomes 8-bit BGRA. The image has alpha
// when its colour type carries alpha or it has a tRNS chunk. 16-bit samples are scaled
// to 8 bits with rounding. The whole file must be present up to IEND. Only the chunks that
// make the image are used (IHDR, PLTE, tRNS, IDAT, IEND): every other chunk, text, ICC
// profile or unknown, is read past and dropped, with nothing of it inflated or kept, and
// no chunk libpng holds in memory may take more than PNG_CHUNK_MEMORY_MAX bytes.
// The file goes through libpng's progressive reader, which inflates no further than the
// image's last row: compressed data after it (a stream that goes on with surplus bytes) is
// never inflated, only checked against its chunk's CRC like every other byte, so a decode
// costs what the image's pixels cost plus a CRC pass over the file.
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
    png_structp png;
    png_infop info;
    Image image;
    png_bytep* rows;
    int last_pass;   // the pass of the last row's last delivery: 6 when interlaced, else 0
    bool rows_done;  // the last row has had its last pass
    bool ended;      // IEND was reached
    HRESULT result;  // what a longjmp out of libpng means
};

}  // namespace

static PngDecode* png_decode_of(png_structp png) { return static_cast<PngDecode*>(png_get_progressive_ptr(png)); }

// Ends the decode from inside a libpng callback with the given result.
[[noreturn]] static void png_fail(png_structp png, HRESULT hr) {
    png_decode_of(png)->result = hr;
    png_error(png, "refused");
}

static void png_on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void png_on_warning(png_structp, png_const_charp) {}

// The header is read: sets up the transforms to BGRA and the image the rows go into.
static void png_on_info(png_structp png, png_infop info) {
    PngDecode* d = png_decode_of(png);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    d->image.has_alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!d->image.has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_fail(png, D3DXERR_INVALIDDATA);

    HRESULT hr = image_alloc(&d->image, width, height);
    if (FAILED(hr)) png_fail(png, hr);
    d->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (d->rows == nullptr) png_fail(png, E_OUTOFMEMORY);
    for (png_uint_32 y = 0; y < height; ++y) {
        d->rows[y] = reinterpret_cast<png_bytep>(d->image.pixels + static_cast<size_t>(y) * width);
    }
    d->last_pass = interlace != PNG_INTERLACE_NONE ? 6 : 0;
}

// Each pass delivers every row in order, with none for a row it leaves as it is, and the
// last pass (which has every column) comes last, so the image is whole at its last row.
static void png_on_row(png_structp png, png_bytep row, png_uint_32 number, int pass) {
    PngDecode* d = png_decode_of(png);
    png_progressive_combine_row(png, d->rows[number], row);
    if (number + 1 == d->image.height && pass == d->last_pass) d->rows_done = true;
}

static void png_on_end(png_structp png, png_infop) { png_decode_of(png)->ended = true; }

// Runs libpng over the file; the caller frees what PngDecode holds whatever the result.
static HRESULT png_decode_run(PngDecode* d, const uint8_t* data, size_t size) {
    if (setjmp(png_jmpbuf(d->png))) return d->result;

    png_set_progressive_read_fn(d->png, d, png_on_info, png_on_row, png_on_end);
    png_set_user_limits(d->png, IMAGE_SIDE_MAX, IMAGE_SIDE_MAX);
    png_set_keep_unknown_chunks(d->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(d->png, PNG_CHUNK_MEMORY_MAX);
    // libpng only reads the buffer it is given.
    png_process_data(d->png, d->info, const_cast<png_bytep>(data), size);
    return d->rows_done && d->ended ? D3D_OK : D3DXERR_INVALIDDATA;
}

HRESULT image_decode_png(const uint8_t* data, size_t size, Image* image) {
    PngDecode d{};
    d.result = D3DXERR_INVALIDDATA;
    d.image.file_format = D3DXIFF_PNG;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, png_on_error, png_on_warning);
    if (d.png == nullptr) return E_OUTOFMEMORY;
    d.info = png_create_info_struct(d.png);
    HRESULT hr = d.info != nullptr ? png_decode_run(&d, data, size) : E_OUTOFMEMORY;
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
