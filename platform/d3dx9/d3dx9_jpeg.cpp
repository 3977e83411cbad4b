// JPEG decoding through libjpeg-turbo's libjpeg API: baseline and progressive Huffman
// coding, colour and greyscale, straight to BGRA (alpha 0xFF). CMYK and YCCK files are
// refused. Any warning of the library (premature end of data, corrupt entropy data) fails
// the decode, so a truncated file never loads half grey; arithmetic-coded files are
// refused because their decoder fills missing data with zeros without a warning. Progressive files are limited to
// JPEG_SCAN_LIMIT scans, which keeps a hostile file from taking minutes.
// libjpeg reports errors by longjmp: the frame that calls setjmp holds no C++ object with
// a destructor, and everything it allocates lives in a JpegDecode owned by the caller.
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include <csetjmp>

#include "platform/d3dx9/d3dx9_image.h"

namespace d3dx {

constexpr int JPEG_SCAN_LIMIT = 500;

namespace {

struct JpegDecode {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    jpeg_progress_mgr progress;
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

static void jpeg_on_progress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > JPEG_SCAN_LIMIT) std::longjmp(jpeg_state(cinfo)->jump, 1);
}

// Runs libjpeg over the file; the caller destroys the decompressor and frees the pixels
// whatever the result.
static HRESULT jpeg_decode_run(JpegDecode* d, const uint8_t* data, size_t size) {
    if (setjmp(d->jump)) return D3DXERR_INVALIDDATA;

    jpeg_create_decompress(&d->cinfo);
    d->cinfo.progress = &d->progress;
    jpeg_mem_src(&d->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d->cinfo, TRUE);
    if (d->cinfo.arith_code || d->cinfo.jpeg_color_space == JCS_CMYK ||
        d->cinfo.jpeg_color_space == JCS_YCCK) {
        return D3DXERR_INVALIDDATA;
    }
    HRESULT hr = image_alloc(&d->image, d->cinfo.image_width, d->cinfo.image_height);
    if (FAILED(hr)) return hr;

    d->cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&d->cinfo);
    if (d->cinfo.output_width != d->image.width || d->cinfo.output_height != d->image.height ||
        d->cinfo.output_components != 4) {
        return D3DXERR_INVALIDDATA;
    }
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            d->image.pixels + static_cast<size_t>(d->cinfo.output_scanline) * d->image.width);
        jpeg_read_scanlines(&d->cinfo, &row, 1);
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
    d.progress.progress_monitor = jpeg_on_progress;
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
