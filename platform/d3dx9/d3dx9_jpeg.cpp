// JPEG decoding through libjpeg-turbo's libjpeg API: baseline and progressive Huffman
// coding. Greyscale and colour files go straight to BGRA (alpha 0xFF); CMYK and YCCK files
// (the library turns YCCK into CMYK) become RGB as red = (255 - C) x (255 - K) / 255 and
// so on, rounded, with every value taken inverted when the file has an Adobe marker, as
// Adobe's applications write CMYK. Any warning of the library (premature end of data,
// corrupt entropy data) fails the decode, so a truncated file never loads half grey;
// arithmetic-coded files are refused because their decoder fills missing data with zeros
// without a warning.
// The work of a file is bounded before it is decoded: its scans (each SOS marker in the
// file counts, which is at least the scans that are decoded) are at most JPEG_SCAN_LIMIT,
// and scans times coefficient blocks at most JPEG_SCAN_BLOCK_BUDGET, so a small
// progressive file cannot buy seconds of work.
// libjpeg reports errors by longjmp: the frame that calls setjmp holds no C++ object with
// a destructor, and everything it allocates lives in a JpegDecode owned by the caller.
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "platform/d3dx9/d3dx9_image.h"

namespace d3dx {

constexpr uint64_t JPEG_SCAN_LIMIT = 500;
// Sixteen scans over the blocks of the largest image the pixel budget admits, in three
// full-resolution components.
constexpr uint64_t JPEG_SCAN_BLOCK_BUDGET = 16 * 3 * (IMAGE_PIXEL_BUDGET / 64);

namespace {

struct JpegDecode {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    std::jmp_buf jump;
    Image image;
};

}  // namespace

static JpegDecode* jpeg_state(j_common_ptr cinfo) {
    return reinterpret_cast<JpegDecode*>(reinterpret_cast<uint8_t*>(cinfo->err) -
                                         offsetof(JpegDecode, error));
}

static void jpeg_on_error(j_common_ptr cinfo) { std::longjmp(jpeg_state(cinfo)->jump, 1); }

static void jpeg_on_message(j_common_ptr cinfo, int level) {
    if (level < 0) std::longjmp(jpeg_state(cinfo)->jump, 1);
}

// Every FF DA pair in the file: each scan starts with one.
static uint64_t jpeg_scan_count(const uint8_t* data, size_t size) {
    uint64_t scans = 0;
    const uint8_t* end = data + size;
    for (const uint8_t* p = data; p + 1 < end; ++p) {
        p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - 1 - p)));
        if (p == nullptr) break;
        if (p[1] == 0xDA) ++scans;
    }
    return scans;
}

static uint64_t jpeg_block_count(const jpeg_decompress_struct& cinfo) {
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        blocks += static_cast<uint64_t>(cinfo.comp_info[i].width_in_blocks) *
                  cinfo.comp_info[i].height_in_blocks;
    }
    return blocks;
}

static uint8_t jpeg_scale(unsigned a, unsigned b) { return static_cast<uint8_t>((a * b + 127) / 255); }

// Turns a row of CMYK samples into BGRA in place.
static void jpeg_cmyk_to_bgra(uint8_t* p, uint32_t width, bool inverted) {
    const unsigned flip = inverted ? 0 : 255;
    for (uint32_t x = 0; x < width; ++x, p += 4) {
        const unsigned c = p[0] ^ flip, m = p[1] ^ flip, y = p[2] ^ flip, k = p[3] ^ flip;
        p[0] = jpeg_scale(y, k);
        p[1] = jpeg_scale(m, k);
        p[2] = jpeg_scale(c, k);
        p[3] = 0xFF;
    }
}

// Runs libjpeg over the file; the caller destroys the decompressor and frees the pixels
// whatever the result.
static HRESULT jpeg_decode_run(JpegDecode* d, const uint8_t* data, size_t size) {
    if (setjmp(d->jump)) return D3DXERR_INVALIDDATA;

    jpeg_create_decompress(&d->cinfo);
    jpeg_mem_src(&d->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d->cinfo, TRUE);
    if (d->cinfo.arith_code) return D3DXERR_INVALIDDATA;
    const uint64_t scans = jpeg_scan_count(data, size);
    if (scans > JPEG_SCAN_LIMIT || scans * jpeg_block_count(d->cinfo) > JPEG_SCAN_BLOCK_BUDGET) {
        return D3DXERR_INVALIDDATA;
    }
    const bool cmyk = d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK;
    HRESULT hr = image_alloc(&d->image, d->cinfo.image_width, d->cinfo.image_height);
    if (FAILED(hr)) return hr;

    d->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&d->cinfo);
    if (d->cinfo.output_width != d->image.width || d->cinfo.output_height != d->image.height ||
        d->cinfo.output_components != 4) {
        return D3DXERR_INVALIDDATA;
    }
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        auto* row = reinterpret_cast<uint8_t*>(
            d->image.pixels + static_cast<size_t>(d->cinfo.output_scanline) * d->image.width);
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&d->cinfo, rows, 1) != 1) return D3DXERR_INVALIDDATA;
        if (cmyk) jpeg_cmyk_to_bgra(row, d->image.width, d->cinfo.saw_Adobe_marker != 0);
    }
    jpeg_finish_decompress(&d->cinfo);
    return D3D_OK;
}

HRESULT image_decode_jpeg(const uint8_t* data, size_t size, Image* image) {
    JpegDecode d{};
    d.image.file_format = D3DXIFF_JPG;
    d.cinfo.err = jpeg_std_error(&d.error);
    d.error.error_exit = jpeg_on_error;
    d.error.emit_message = jpeg_on_message;
    HRESULT hr = jpeg_decode_run(&d, data, size);
    jpeg_destroy_decompress(&d.cinfo);
    if (FAILED(hr)) {
        image_free(&d.image);
        return hr;
    }
    *image = d.image;
    return D3D_OK;
}

}  // namespace d3dx
