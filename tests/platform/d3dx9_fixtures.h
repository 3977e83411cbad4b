// Image files made in memory for the D3DX loader tests: PNG and JPEG through the real
// libraries, BMP assembled field by field, so each variant is exactly the one named. And
// the real software device the textures are loaded into, with their levels read back.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9.h"
#include "tests/support/support.h"

namespace fixture {

struct PngColour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

struct PngSpec {
    int width;
    int height;
    int colour_type;  // PNG_COLOR_TYPE_*
    int depth;
    bool interlaced;
    // Samples in the colour type's order (index; grey; grey, alpha; R, G, B; R, G, B, A),
    // row by row, each at the file's depth.
    std::vector<uint16_t> samples;
    std::vector<PngColour> palette;
    std::vector<uint8_t> palette_alpha;      // tRNS of a palette image
    std::vector<uint16_t> transparent;       // tRNS of a grey (1 value) or RGB (3) image
};
std::string png_bytes(const PngSpec& spec);

struct JpegSpec {
    int width;
    int height;
    int components;  // 1 grey, 3 RGB, 4 CMYK
    bool progressive;
    int quality;
    std::vector<uint8_t> samples;  // width * height * components, row by row
    bool arithmetic = false;       // arithmetic instead of Huffman coding
    bool ycck = false;             // CMYK samples stored as YCCK
    bool adobe = true;             // CMYK and YCCK: with an Adobe marker
};
std::string jpeg_bytes(const JpegSpec& spec);

struct BmpSpec {
    int width;
    int height;
    int bits;
    bool top_down;
    uint32_t header_size;  // 12, 40 or 108
    uint32_t compression;  // 0 BI_RGB, 3 BI_BITFIELDS, 6 BI_ALPHABITFIELDS
    std::vector<uint32_t> masks;    // red, green, blue[, alpha]
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    std::vector<uint32_t> values;   // per pixel: palette index, or the raw pixel value
};
std::string bmp_bytes(const BmpSpec& spec);

// Replaces the 4 bytes at offset with v, big-endian (PNG) or little-endian (BMP).
void put_be32(std::string* bytes, size_t offset, uint32_t v);
void put_le32(std::string* bytes, size_t offset, uint32_t v);
// Recomputes the CRC of the PNG chunk whose length field starts at offset.
void png_fix_crc(std::string* bytes, size_t offset);

// One headless device shared by the loader tests.
IDirect3DDevice9* device();
// The device's reference count: every live texture holds one.
ULONG device_refs();
// A level of a texture as 0xAARRGGBB pixels.
test::Image read_level(IDirect3DTexture9* texture, UINT level);

// Compares pixel by pixel within a tolerance per channel and describes the first misses.
::testing::AssertionResult pixels_match(const test::Image& expected, const test::Image& actual,
                                        int tolerance);

// GDI's view of the caption font as observed under Wine (tests/data/gdi/FILE): TEXTMETRIC's
// ascent and descent and, per glyph, GetGlyphOutline's GGO_GRAY8_BITMAP box, origin and
// levels (0-64) and GetCharWidth32's advance.
struct GdiGlyph {
    char32_t code_point;
    int width, height, origin_x, origin_y, advance;
    std::vector<int> levels;  // width × height, row by row
};
struct GdiFace {
    std::string family;  // empty when the file could not be read
    int ascent = 0;
    int descent = 0;
    std::vector<GdiGlyph> glyphs;
};
GdiFace gdi_face_read(const std::string& file);
// The glyph's alpha (level × 255 / 64) by pixel, for its caret at x and its baseline at y;
// pixels without ink are absent.
using Ink = std::map<std::pair<int, int>, int>;
void gdi_ink(const GdiGlyph& glyph, int x, int y, Ink* ink);

}  // namespace fixture
