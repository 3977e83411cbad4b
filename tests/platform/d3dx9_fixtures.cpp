// Encoders for the D3DX loader tests. Errors in libpng or libjpeg here abort the test run,
// which is what a broken fixture should do.
#include "tests/platform/d3dx9_fixtures.h"

#include <cstdio>
#include <sstream>

#include <jpeglib.h>
#include <png.h>

#include "platform/d3d9/d3d9_test.h"

namespace fixture {

// Turns small image descriptions into PNG, JPEG and BMP files held in strings, and supplies what a
// test needs to judge the loaded result. The put_ and png_fix_crc functions alter encoded bytes in
// place, so the checksum has to be redone after the last change to a PNG chunk. One device,
// created on first use, is shared by all callers; read_level copies a texture level into an image
// that pixels_match can compare. The gdi_ functions parse recorded glyphs and convert them to the
// ink expected at a pen position.
static void png_append(png_structp png, png_bytep data, size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

std::string png_bytes(const PngSpec& spec) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, png_append, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and transparency must be set before png_write_info, which writes the chunks that
    // precede the image data.
    std::vector<png_color> palette;
    for (const PngColour& c : spec.palette) palette.push_back({c.red, c.green, c.blue});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!spec.palette_alpha.empty()) {
        png_set_tRNS(png, info, spec.palette_alpha.data(), static_cast<int>(spec.palette_alpha.size()),
                     nullptr);
    }
    // A single value is a grey key; otherwise at least three values are needed, read as red, green
    // and blue.
    if (!spec.transparent.empty()) {
        png_color_16 key{};
        if (spec.transparent.size() == 1) {
            key.gray = spec.transparent[0];
        } else {
            key.red = spec.transparent[0];
            key.green = spec.transparent[1];
            key.blue = spec.transparent[2];
        }
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);

    int channels = png_get_channels(png, info);
    // Rows are padded to whole bytes: 3 one-bit grey pixels take 3 bits, and (3 + 7) / 8 gives 1
    // byte.
    size_t row_bits = static_cast<size_t>(spec.width) * channels * spec.depth;
    std::vector<std::vector<png_byte>> rows(spec.height, std::vector<png_byte>((row_bits + 7) / 8));
    // Runs through the samples without a break between rows, so spec.samples must hold width *
    // height * channels values, one per channel even at depths below 8.
    size_t s = 0;
    for (int y = 0; y < spec.height; ++y) {
        for (size_t i = 0; i < static_cast<size_t>(spec.width) * channels; ++i, ++s) {
            uint16_t v = spec.samples[s];
            if (spec.depth == 16) {
                // PNG stores 16-bit samples high byte first.
                rows[y][2 * i] = static_cast<png_byte>(v >> 8);
                rows[y][2 * i + 1] = static_cast<png_byte>(v);
            } else {
                // Samples fill each byte from its high bits down. At depth 2, sample 5 starts at
                // bit 10, so it goes into byte 1 shifted left by 8 - 2 - 2 = 4. A value too large
                // for the depth would spill into its neighbours.
                size_t bit = i * spec.depth;
                rows[y][bit / 8] |= static_cast<png_byte>(v << (8 - spec.depth - bit % 8));
            }
        }
    }
    // png_write_image takes the whole image at once and makes the Adam7 passes itself, so the rows
    // stay in plain order even when interlaced.
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string jpeg_bytes(const JpegSpec& spec) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    // With no buffer given, libjpeg allocates one and may replace it as the output grows. Pointer
    // and size are final only after jpeg_finish_compress, and freeing the buffer is left to this
    // function.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = spec.width;
    cinfo.image_height = spec.height;
    cinfo.input_components = spec.components;
    cinfo.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 3 ? JCS_RGB : JCS_CMYK;
    // Needs in_color_space already set, since the file's colour space is derived from it. It also
    // resets the other parameters, so every adjustment comes after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, spec.quality, TRUE);
    // jpeg_set_colorspace resets the Adobe marker flag and the sampling factors, so both are set
    // after this call.
    if (spec.ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (spec.components == 4) cinfo.write_Adobe_marker = spec.adobe ? TRUE : FALSE;
    for (int c = 0; c < cinfo.num_components; ++c) {  // full-resolution chroma
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    // The scan script depends on the component count and colour space, which must be settled by
    // now.
    if (spec.progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = spec.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPLE*>(spec.samples.data() +
                                         static_cast<size_t>(cinfo.next_scanline) * spec.width * spec.components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return out;
}

// Appends the low bytes of v, least significant first; a count below 4 drops the high ones.
static void append_le(std::string* out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string bmp_bytes(const BmpSpec& spec) {
    std::string header;
    // The 12-byte header has 16-bit dimensions, no compression or mask fields, and three-byte
    // palette entries.
    bool core = spec.header_size == 12;
    append_le(&header, spec.header_size, 4);
    if (core) {
        append_le(&header, spec.width, 2);
        append_le(&header, spec.height, 2);
        append_le(&header, 1, 2);
        append_le(&header, spec.bits, 2);
    } else {
        append_le(&header, spec.width, 4);
        // A negative height marks rows stored from the top down.
        append_le(&header, static_cast<uint32_t>(spec.top_down ? -spec.height : spec.height), 4);
        append_le(&header, 1, 2);
        append_le(&header, spec.bits, 2);
        append_le(&header, spec.compression, 4);
        append_le(&header, 0, 4);  // image size: may be 0 for uncompressed data
        append_le(&header, 2835, 4);
        append_le(&header, 2835, 4);
        append_le(&header, static_cast<uint32_t>(spec.palette.size()), 4);
        append_le(&header, 0, 4);
        // After a 40-byte header the masks are extra data, as many as given. In a larger one they
        // are part of the header: four fields, absent ones zero, bring it to 56 bytes, and zeros
        // fill the rest. A size below 56 would cut the masks off.
        if (spec.header_size == 40) {
            for (uint32_t m : spec.masks) append_le(&header, m, 4);
        } else {
            for (size_t i = 0; i < 4; ++i) append_le(&header, i < spec.masks.size() ? spec.masks[i] : 0, 4);
            header.resize(spec.header_size, '\0');
        }
    }
    for (uint32_t c : spec.palette) append_le(&header, c, core ? 3 : 4);

    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, so 12 bytes.
    size_t stride = (static_cast<size_t>(spec.width) * spec.bits + 31) / 32 * 4;
    std::string pixels(stride * spec.height, '\0');
    for (int y = 0; y < spec.height; ++y) {
        // spec.values always starts with the top row; a bottom-up file stores that row last.
        int file_row = spec.top_down ? y : spec.height - 1 - y;
        char* row = pixels.data() + file_row * stride;
        for (int x = 0; x < spec.width; ++x) {
            uint32_t v = spec.values[static_cast<size_t>(y) * spec.width + x];
            if (spec.bits < 8) {
                size_t bit = static_cast<size_t>(x) * spec.bits;
                // The leftmost pixel takes the highest bits: with 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0.
                row[bit / 8] = static_cast<char>(row[bit / 8] | (v << (8 - spec.bits - bit % 8)));
            } else {
                for (int b = 0; b < spec.bits / 8; ++b) row[x * spec.bits / 8 + b] = static_cast<char>(v >> (8 * b));
            }
        }
    }
    std::string out = "BM";
    // The file header is 14 bytes. The pixel offset written below also spans masks and palette,
    // since both were appended to header.
    append_le(&out, static_cast<uint32_t>(14 + header.size() + pixels.size()), 4);
    append_le(&out, 0, 4);
    append_le(&out, static_cast<uint32_t>(14 + header.size()), 4);
    return out + header + pixels;
}

// Overwrites four existing bytes, high byte first; the string is not extended, so offset + 4 must
// lie within it.
void put_be32(std::string* bytes, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<char>(v >> (24 - 8 * i));
}

void put_le32(std::string* bytes, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<char>(v >> (8 * i));
}

// Takes the offset of a chunk's length field and trusts that length, so the whole chunk must be
// present. The CRC covers type and data but not the length: for a 13-byte chunk at offset 8 it
// runs over bytes 12 to 28 and is stored at 29.
void png_fix_crc(std::string* bytes, size_t offset) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes->data());
    uint32_t length = (p[offset] << 24) | (p[offset + 1] << 16) | (p[offset + 2] << 8) | p[offset + 3];
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = offset + 4; i < offset + 8 + length; ++i) {
        crc ^= p[i];
        // The subtraction yields all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    put_be32(bytes, offset + 8 + length, ~crc);
}

// Created on the first call and never released here, so device state set by one test remains for
// the next.
IDirect3DDevice9* device() {
    static IDirect3DDevice9* shared = d3d9_test_create_device(64, 64, D3DFMT_X8R8G8B8);
    return shared;
}

// Release returns the count left after undoing the AddRef, which is the count before the call.
ULONG device_refs() {
    device()->AddRef();
    return device()->Release();
}

// Reads four bytes per pixel, so the level needs a 32-bit format. Rows are stepped by Pitch, which
// may exceed the pixel width. On failure the test is marked failed and an empty image returned.
test::Image read_level(IDirect3DTexture9* texture, UINT level) {
    test::Image image;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->GetLevelDesc(level, &desc)) ||
        FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) {
        ADD_FAILURE() << "level " << level << " cannot be read";
        return image;
    }
    image.width = static_cast<int>(desc.Width);
    image.height = static_cast<int>(desc.Height);
    for (UINT y = 0; y < desc.Height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
        image.pixels.insert(image.pixels.end(), row, row + desc.Width);
    }
    texture->UnlockRect(level);
    return image;
}

::testing::AssertionResult pixels_match(const test::Image& expected, const test::Image& actual,
                                        int tolerance) {
    if (expected.width != actual.width || expected.height != actual.height) {
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height
                                             << ", expected " << expected.width << "x" << expected.height;
    }
    auto failure = ::testing::AssertionFailure();
    int bad = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            uint32_t e = expected.at(x, y);
            uint32_t a = actual.at(x, y);
            // Each of the four bytes, alpha included, is held to the tolerance. The break counts a
            // pixel once however many channels differ, and only the first five are listed.
            for (int shift = 0; shift < 32; shift += 8) {
                int d = static_cast<int>((e >> shift) & 0xFF) - static_cast<int>((a >> shift) & 0xFF);
                if (d > tolerance || d < -tolerance) {
                    if (bad++ < 5) failure << "(" << x << "," << y << ") " << std::hex << a << " expected " << e << std::dec << "; ";
                    break;
                }
            }
        }
    }
    if (bad == 0) return ::testing::AssertionSuccess();
    return failure << bad << " pixels differ";
}

// Label words between the numbers are read into word and dropped. The code point is hexadecimal
// after a two-character prefix.
GdiFace gdi_face_read(const std::string& file) {
    std::istringstream in(test::read_file(test::source_path("tests/data/gdi/" + file)));
    GdiFace face;
    std::string line, word;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        fields >> word;
        if (word == "face") {
            fields >> face.family >> word >> face.ascent >> word >> face.descent;
        } else if (word == "glyph") {
            GdiGlyph glyph{};
            fields >> word;
            glyph.code_point = static_cast<char32_t>(std::stoul(word.substr(2), nullptr, 16));
            fields >> word >> glyph.width >> glyph.height >> word >> glyph.origin_x >> glyph.origin_y >>
                word >> glyph.advance;
            // The levels come from the file stream, not from the glyph's own line, and may be
            // spread over several lines.
            for (int i = 0; i < glyph.width * glyph.height; ++i) {
                int level = 0;
                in >> level;
                glyph.levels.push_back(level);
            }
            face.glyphs.push_back(glyph);
        }
    }
    return face;
}

// Here y is the baseline and origin_y counts upwards from it, so the glyph's top row lands at y -
// origin_y. Levels up to 64 scale to 255: 32 becomes 127. Zero coverage adds no entry, and where
// glyphs overlap the later one replaces the earlier.
void gdi_ink(const GdiGlyph& glyph, int x, int y, Ink* ink) {
    for (int row = 0; row < glyph.height; ++row)
        for (int column = 0; column < glyph.width; ++column) {
            const int level = glyph.levels[static_cast<size_t>(row) * glyph.width + column];
            if (level * 255 / 64 != 0)
                (*ink)[{x + glyph.origin_x + column, y - glyph.origin_y + row}] = level * 255 / 64;
        }
}

}  // namespace fixture
