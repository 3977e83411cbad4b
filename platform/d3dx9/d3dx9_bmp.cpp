// BMP decoding, our own: the 12-byte core header and the 40-byte and longer info headers;
// 1, 4 and 8 bits with a palette, 16 and 32 bits uncompressed (5-5-5 or X8R8G8B8) or with
// bit masks (BI_BITFIELDS, BI_ALPHABITFIELDS), 24 bits; bottom-up or top-down rows.
// The image has alpha only when the masks give an alpha channel. RLE compression is
// refused. Every offset and size read from the file is checked against the data before
// it is used; pixel indices beyond the palette read as black.
#include <bit>
#include <cstring>

#include "platform/d3dx9/d3dx9_image.h"

namespace d3dx {

namespace {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;
constexpr size_t FILE_HEADER_SIZE = 14;

// One channel of a bit-mask pixel: value = (pixel & mask) >> shift, scaled to 8 bits.
struct MaskChannel {
    uint32_t mask;
    int shift;
    uint32_t max;  // mask >> shift
};

struct BmpLayout {
    int64_t width;
    int64_t height;  // positive
    bool top_down;
    uint32_t bits;
    uint32_t compression;
    size_t palette_offset;
    size_t palette_entry;  // 3 (core header) or 4 bytes
    uint32_t palette_count;
    MaskChannel channels[4];  // red, green, blue, alpha
    bool has_alpha;
};

}  // namespace

static uint32_t read_u16(const uint8_t* p) { return p[0] | (p[1] << 8); }
static uint32_t read_u32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

static MaskChannel mask_channel(uint32_t mask) {
    if (mask == 0) return {0, 0, 0};
    int shift = std::countr_zero(mask);
    return {mask, shift, mask >> shift};
}

static uint32_t mask_value(const MaskChannel& c, uint32_t pixel) {
    if (c.max == 0) return 0;
    uint64_t v = (pixel & c.mask) >> c.shift;
    return static_cast<uint32_t>((v * 255 + c.max / 2) / c.max);
}

// Reads the headers; false when they are malformed or describe something unsupported.
static bool bmp_read_layout(const uint8_t* data, size_t size, BmpLayout* l) {
    if (size < FILE_HEADER_SIZE + 4) return false;
    uint32_t header_size = read_u32(data + FILE_HEADER_SIZE);
    const uint8_t* h = data + FILE_HEADER_SIZE;
    if (header_size > size - FILE_HEADER_SIZE) return false;
    l->compression = BI_RGB;
    if (header_size == 12) {
        l->width = read_u16(h + 4);
        l->height = read_u16(h + 6);
        l->bits = read_u16(h + 10);
        l->palette_entry = 3;
        l->palette_count = 0;
    } else if (header_size >= 40) {
        l->width = static_cast<int32_t>(read_u32(h + 4));
        l->height = static_cast<int32_t>(read_u32(h + 8));
        l->bits = read_u16(h + 14);
        l->compression = read_u32(h + 16);
        l->palette_entry = 4;
        l->palette_count = read_u32(h + 32);
    } else {
        return false;
    }
    l->top_down = l->height < 0;
    if (l->top_down) l->height = -l->height;
    if (l->width <= 0 || l->height <= 0) return false;
    if (l->width > IMAGE_SIDE_MAX || l->height > IMAGE_SIDE_MAX) return false;

    // Bit masks follow a 40-byte header and sit inside the longer ones.
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t after_header = FILE_HEADER_SIZE + header_size;
    if (l->compression == BI_BITFIELDS || l->compression == BI_ALPHABITFIELDS) {
        if (l->bits != 16 && l->bits != 32) return false;
        size_t count = l->compression == BI_ALPHABITFIELDS ? 4 : 3;
        const uint8_t* m = h + 40;
        if (header_size == 40) {
            if (size - after_header < count * 4) return false;
            after_header += count * 4;
        } else if (header_size >= 56) {
            count = 4;
        } else if (header_size >= 52) {
            count = 3;
        } else {
            return false;
        }
        for (size_t i = 0; i < count; ++i) masks[i] = read_u32(m + 4 * i);
    } else if (l->compression != BI_RGB) {
        return false;
    } else if (l->bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (l->bits == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }
    for (int i = 0; i < 4; ++i) l->channels[i] = mask_channel(masks[i]);
    l->has_alpha = masks[3] != 0;

    switch (l->bits) {
    case 1:
    case 4:
    case 8: {
        uint32_t full = 1u << l->bits;
        if (l->palette_count == 0 || l->palette_count > full) l->palette_count = full;
        l->palette_offset = after_header;
        // A short palette is cut to the entries present; missing ones read as black.
        size_t present = (size - l->palette_offset) / l->palette_entry;
        if (present < l->palette_count) l->palette_count = static_cast<uint32_t>(present);
        return true;
    }
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

static void bmp_decode_row(const BmpLayout& l, const uint8_t* data, const uint8_t* src,
                           uint32_t* out) {
    uint32_t width = static_cast<uint32_t>(l.width);
    switch (l.bits) {
    case 1:
    case 4:
    case 8: {
        const uint8_t* palette = data + l.palette_offset;
        uint32_t per_byte = 8 / l.bits;
        uint32_t index_mask = (1u << l.bits) - 1;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t shift = 8 - l.bits * (x % per_byte + 1);
            uint32_t index = (src[x / per_byte] >> shift) & index_mask;
            uint32_t colour = 0;
            if (index < l.palette_count) {
                const uint8_t* e = palette + index * l.palette_entry;
                colour = e[0] | (e[1] << 8) | (e[2] << 16);
            }
            out[x] = 0xFF000000u | colour;
        }
        break;
    }
    case 24:
        for (uint32_t x = 0; x < width; ++x, src += 3) {
            out[x] = 0xFF000000u | src[0] | (src[1] << 8) | (src[2] << 16);
        }
        break;
    default: {
        const MaskChannel* c = l.channels;
        bool wide = l.bits == 32;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t pixel = wide ? read_u32(src + 4 * x) : read_u16(src + 2 * x);
            uint32_t alpha = l.has_alpha ? mask_value(c[3], pixel) : 0xFF;
            out[x] = (alpha << 24) | (mask_value(c[0], pixel) << 16) |
                     (mask_value(c[1], pixel) << 8) | mask_value(c[2], pixel);
        }
        break;
    }
    }
}

HRESULT image_decode_bmp(const uint8_t* data, size_t size, Image* image) {
    BmpLayout l{};
    if (!bmp_read_layout(data, size, &l)) return D3DXERR_INVALIDDATA;
    uint64_t stride = (static_cast<uint64_t>(l.width) * l.bits + 31) / 32 * 4;
    uint64_t pixel_offset = read_u32(data + 10);
    uint64_t height = static_cast<uint64_t>(l.height);
    if (pixel_offset > size || stride * height > size - pixel_offset) return D3DXERR_INVALIDDATA;

    Image decoded{};
    decoded.file_format = D3DXIFF_BMP;
    decoded.has_alpha = l.has_alpha;
    HRESULT hr = image_alloc(&decoded, static_cast<uint64_t>(l.width), height);
    if (FAILED(hr)) return hr;
    for (uint64_t y = 0; y < height; ++y) {
        uint64_t file_row = l.top_down ? y : height - 1 - y;
        bmp_decode_row(l, data, data + pixel_offset + file_row * stride,
                       decoded.pixels + y * decoded.width);
    }
    *image = decoded;
    return D3D_OK;
}

}  // namespace d3dx
