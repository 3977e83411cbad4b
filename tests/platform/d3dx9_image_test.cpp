// Image loading into textures: every supported PNG, JPEG and BMP variant pixel for pixel,
// and bad files refused cleanly by both loaders.
#include <png.h>

#include <functional>

#include "platform/d3dx9/d3dx9.h"
#include "tests/platform/d3dx9_fixtures.h"
#include "tests/support/support.h"

namespace {

// Odd, unequal sides: 9 pixels do not fill whole bytes at 1 or 4 bits, 27 bytes of 24-bit pixels
// need row padding, and neither side is a multiple of JPEG's 8-pixel block. Swapped sides show up
// too, and all seven PNG interlace passes hold pixels.
constexpr int W = 9;
constexpr int H = 7;

// Plain ints, so the patterns can be computed without wrapping; the values must stay within 0 to
// 255, because argb() does not mask them.
struct Rgba {
    int r, g, b, a;
};

// A smooth pattern (JPEG keeps it within a few levels): red follows x, green follows y.
Rgba pattern(int x, int y) { return {20 + 25 * x, 30 + 30 * y, 200 - 10 * x - 10 * y, 255 - 12 * (x + y)}; }
// Runs from 10 to 212 over the image, so it fits a byte without clamping.
int grey(int x, int y) { return 10 + 20 * x + 7 * y; }
// Reaches 8 + 12 = 20 before the remainder, enough to use every index of the 2, 11 and 16 colours
// asked for.
int index_of(int x, int y, int colours) { return (x + 2 * y) % colours; }
// Alpha is widened to unsigned first, because 255 << 24 does not fit an int.
uint32_t argb(int a, int r, int g, int b) {
    return (static_cast<uint32_t>(a) << 24) | (r << 16) | (g << 8) | b;
}
// The top byte is left 0, the form BmpSpec wants for its palette; code that builds expected pixels
// adds the alpha itself. Entry 1 is red 37, green 131, blue 242.
uint32_t palette_colour(int i) { return argb(0, (i * 37) & 0xFF, (i * 91 + 40) & 0xFF, (255 - i * 13) & 0xFF); }

// Builds an expected image by asking for each pixel. The function gets (x, y) with y = 0 as the
// top row, whatever the row order in the file.
test::Image image_of(const std::function<uint32_t(int, int)>& at) {
    test::Image image{W, H, std::vector<uint32_t>(W * H)};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) image.pixels[y * W + x] = at(x, y);
    }
    return image;
}

// Flattens the samples of each pixel into one row-by-row list. The function returns as many values
// as the colour type has channels, in the order PngSpec asks for.
std::vector<uint16_t> samples_of(const std::function<std::vector<uint16_t>(int, int)>& at) {
    std::vector<uint16_t> out;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            for (uint16_t v : at(x, y)) out.push_back(v);
        }
    }
    return out;
}

// One file and what the loader must make of it. has_alpha picks the texture format expected; for
// cases without alpha the expected pixels still carry 255.
struct FormatCase {
    const char* name;
    std::string bytes;
    test::Image expected;
    bool has_alpha;
    D3DXIMAGE_FILEFORMAT file_format;
    int tolerance;  // per channel
};

// The interlaced and 16-bit files share their expected images with the plain 8-bit ones, so a
// difference points at the decoding path. sample_png() takes the second entry by position, so new
// cases belong after it.
std::vector<FormatCase> png_cases() {
    using fixture::PngSpec;
    std::vector<FormatCase> cases;
    auto rgb = [](int x, int y) { Rgba c = pattern(x, y); return std::vector<uint16_t>{uint16_t(c.r), uint16_t(c.g), uint16_t(c.b)}; };
    auto rgba = [](int x, int y) { Rgba c = pattern(x, y); return std::vector<uint16_t>{uint16_t(c.r), uint16_t(c.g), uint16_t(c.b), uint16_t(c.a)}; };
    auto opaque = [](int x, int y) { Rgba c = pattern(x, y); return argb(255, c.r, c.g, c.b); };
    auto with_alpha = [](int x, int y) { Rgba c = pattern(x, y); return argb(c.a, c.r, c.g, c.b); };
    // 16-bit samples v * 257 + 100 round to v; taking the high byte would give v + 1 above 155.
    auto wide = [](std::vector<uint16_t> v) {
        // For 200 this gives 51500: dividing by 257 rounds to 200, while the high byte is 201. 255
        // maps to 65535 with nothing added, as another 100 would overflow 16 bits.
        for (auto& s : v) s = static_cast<uint16_t>(s * 257 + (s < 255 ? 100 : 0));
        return v;
    };

    cases.push_back({"png_rgb8", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_RGB, 8, false, samples_of(rgb), {}, {}, {}}),
                     image_of(opaque), false, D3DXIFF_PNG, 0});
    cases.push_back({"png_rgba8", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_RGBA, 8, false, samples_of(rgba), {}, {}, {}}),
                     image_of(with_alpha), true, D3DXIFF_PNG, 0});
    cases.push_back({"png_rgba8_interlaced", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_RGBA, 8, true, samples_of(rgba), {}, {}, {}}),
                     image_of(with_alpha), true, D3DXIFF_PNG, 0});
    cases.push_back({"png_rgb16", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_RGB, 16, false,
                                                             samples_of([&](int x, int y) { return wide(rgb(x, y)); }), {}, {}, {}}),
                     image_of(opaque), false, D3DXIFF_PNG, 0});
    cases.push_back({"png_rgba16_interlaced", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_RGBA, 16, true,
                                                                         samples_of([&](int x, int y) { return wide(rgba(x, y)); }), {}, {}, {}}),
                     image_of(with_alpha), true, D3DXIFF_PNG, 0});

    auto grey_pixel = [](int v) { return argb(255, v, v, v); };
    cases.push_back({"png_grey8", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_GRAY, 8, false,
                                                             samples_of([](int x, int y) { return std::vector<uint16_t>{uint16_t(grey(x, y))}; }), {}, {}, {}}),
                     image_of([&](int x, int y) { return grey_pixel(grey(x, y)); }), false, D3DXIFF_PNG, 0});
    // A 1-bit sample must be stretched over the full range, so 1 becomes 255 and not 1 or 128.
    cases.push_back({"png_grey1", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_GRAY, 1, false,
                                                             samples_of([](int x, int y) { return std::vector<uint16_t>{uint16_t((x + y) % 2)}; }), {}, {}, {}}),
                     image_of([&](int x, int y) { return grey_pixel((x + y) % 2 * 255); }), false, D3DXIFF_PNG, 0});
    // Four bits expand by 17, since 15 * 17 = 255. Interlacing on top of packed samples makes the
    // decoder place single nibbles from passes of different widths.
    cases.push_back({"png_grey4_interlaced", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_GRAY, 4, true,
                                                                        samples_of([](int x, int y) { return std::vector<uint16_t>{uint16_t((x + 3 * y) % 16)}; }), {}, {}, {}}),
                     image_of([&](int x, int y) { return grey_pixel((x + 3 * y) % 16 * 17); }), false, D3DXIFF_PNG, 0});
    cases.push_back({"png_grey_alpha8", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false,
                                                                   samples_of([](int x, int y) { return std::vector<uint16_t>{uint16_t(grey(x, y)), uint16_t(pattern(x, y).a)}; }), {}, {}, {}}),
                     image_of([](int x, int y) { int v = grey(x, y); return argb(pattern(x, y).a, v, v, v); }), true, D3DXIFF_PNG, 0});
    // The transparent grey is 10 + 40 + 7 = 57, which within the image occurs only at (2, 1). That
    // pixel must keep its grey and lose only its alpha, and the key alone makes the file count as
    // having alpha.
    cases.push_back({"png_grey_trns", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_GRAY, 8, false,
                                                                 samples_of([](int x, int y) { return std::vector<uint16_t>{uint16_t(grey(x, y))}; }), {}, {}, {uint16_t(grey(2, 1))}}),
                     image_of([](int x, int y) { int v = grey(x, y); return argb(v == grey(2, 1) ? 0 : 255, v, v, v); }), true, D3DXIFF_PNG, 0});
    // Red depends on x alone and green on y alone, so this colour occurs in just one pixel and the
    // expected image may test the position instead of the colour.
    Rgba key = pattern(4, 3);
    cases.push_back({"png_rgb_trns", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_RGB, 8, false, samples_of(rgb), {}, {},
                                                                {uint16_t(key.r), uint16_t(key.g), uint16_t(key.b)}}),
                     image_of([](int x, int y) { Rgba c = pattern(x, y); return argb(x == 4 && y == 3 ? 0 : 255, c.r, c.g, c.b); }), true, D3DXIFF_PNG, 0});

    std::vector<fixture::PngColour> palette;
    for (int i = 0; i < 16; ++i) {
        uint32_t c = palette_colour(i);
        // The narrowing casts keep the low byte, so the shifts alone pick out red, green and blue.
        palette.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
    auto indices = [](int colours) { return samples_of([=](int x, int y) { return std::vector<uint16_t>{uint16_t(index_of(x, y, colours))}; }); };
    cases.push_back({"png_palette4", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_PALETTE, 4, false, indices(16), palette, {}, {}}),
                     image_of([](int x, int y) { return 0xFF000000u | palette_colour(index_of(x, y, 16)); }), false, D3DXIFF_PNG, 0});
    // tRNS shorter than the palette: entries past it are opaque.
    std::vector<uint8_t> palette_alpha = {0, 64, 128, 200};
    cases.push_back({"png_palette8_trns", fixture::png_bytes(PngSpec{W, H, PNG_COLOR_TYPE_PALETTE, 8, false, indices(11), palette, palette_alpha, {}}),
                     image_of([&](int x, int y) {
                         // Only indices 0 to 3 have a tRNS entry; 4 to 10 must come out with alpha
                         // 255, not 0 and not a value read past the end of the list.
                         int i = index_of(x, y, 11);
                         return (static_cast<uint32_t>(i < 4 ? palette_alpha[i] : 255) << 24) | palette_colour(i);
                     }),
                     true, D3DXIFF_PNG, 0});
    return cases;
}

// JPEG is lossy, so these cases use quality 100, a smooth pattern and a tolerance: 3 levels for
// grey and 6 for colour, which also goes through a colour conversion. sample_jpeg() takes the
// second entry by position.
std::vector<FormatCase> jpeg_cases() {
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> grey_samples;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            Rgba c = pattern(x, y);
            rgb.insert(rgb.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
            grey_samples.push_back(uint8_t(grey(x, y)));
        }
    }
    test::Image colour = image_of([](int x, int y) { Rgba c = pattern(x, y); return argb(255, c.r, c.g, c.b); });
    test::Image grey_image = image_of([](int x, int y) { int v = grey(x, y); return argb(255, v, v, v); });
    // CMYK samples as stored: the pattern's red, green and blue as C, M and Y, and a K that
    // varies apart from them. With an Adobe marker the stored values are the inverted inks.
    auto key = [](int x, int y) { return 255 - (x * 5 + y * 3) % 96; };
    std::vector<uint8_t> cmyk;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            Rgba c = pattern(x, y);
            cmyk.insert(cmyk.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(key(x, y))});
        }
    }
    // Multiplies two values on the 0 to 255 scale and rounds to the nearest: 220 and 197 give
    // 43340, plus 127 and divided by 255 is 170.
    auto scale = [](int a, int b) { return (a * b + 127) / 255; };
    // Stored inks that are inverted already measure light, so each channel is just the stored
    // value times the stored K. At (8, 6) red is 220 and K is 197, giving 170.
    test::Image from_adobe = image_of([&](int x, int y) {
        Rgba c = pattern(x, y);
        int k = key(x, y);
        return argb(255, scale(c.r, k), scale(c.g, k), scale(c.b, k));
    });
    // Without the marker the stored values are amounts of ink, so both factors are inverted first.
    // The same pixel gives 35 times 58, which scales to 8. The two readings are far apart, so
    // using the wrong one exceeds the tolerance.
    test::Image from_plain = image_of([&](int x, int y) {
        Rgba c = pattern(x, y);
        int k = 255 - key(x, y);
        return argb(255, scale(255 - c.r, k), scale(255 - c.g, k), scale(255 - c.b, k));
    });
    fixture::JpegSpec plain{W, H, 4, false, 100, cmyk};
    plain.adobe = false;
    // Holds the same CMYK samples as the Adobe case, stored as YCCK, so it must decode to the same
    // image.
    fixture::JpegSpec ycck{W, H, 4, true, 100, cmyk};
    ycck.ycck = true;
    return {
        {"jpeg_baseline", fixture::jpeg_bytes({W, H, 3, false, 100, rgb}), colour, false, D3DXIFF_JPG, 6},
        {"jpeg_progressive", fixture::jpeg_bytes({W, H, 3, true, 100, rgb}), colour, false, D3DXIFF_JPG, 6},
        {"jpeg_grey", fixture::jpeg_bytes({W, H, 1, false, 100, grey_samples}), grey_image, false, D3DXIFF_JPG, 3},
        {"jpeg_cmyk_adobe_inverted", fixture::jpeg_bytes({W, H, 4, false, 100, cmyk}), from_adobe, false, D3DXIFF_JPG, 6},
        {"jpeg_cmyk_plain", fixture::jpeg_bytes(plain), from_plain, false, D3DXIFF_JPG, 6},
        {"jpeg_ycck_progressive", fixture::jpeg_bytes(ycck), from_adobe, false, D3DXIFF_JPG, 6},
    };
}

// Covers the bit depths, both row orders, three header sizes and the ways of giving channel masks.
// sample_bmp() takes the seventh entry by position, and the byte offsets used with it assume that
// entry's 40-byte header.
std::vector<FormatCase> bmp_cases() {
    using fixture::BmpSpec;
    std::vector<uint32_t> palette;
    for (int i = 0; i < 16; ++i) palette.push_back(palette_colour(i));
    auto indices = [](int colours) {
        std::vector<uint32_t> v;
        for (int y = 0; y < H; ++y) for (int x = 0; x < W; ++x) v.push_back(index_of(x, y, colours));
        return v;
    };
    auto paletted = [](int colours) { return image_of([=](int x, int y) { return 0xFF000000u | palette_colour(index_of(x, y, colours)); }); };
    // Packs the pattern into raw pixel values as the case's masks or default layout demand; the
    // expected image is built from the same pattern without the packing.
    auto values = [](const std::function<uint32_t(Rgba)>& pack) {
        std::vector<uint32_t> v;
        for (int y = 0; y < H; ++y) for (int x = 0; x < W; ++x) v.push_back(pack(pattern(x, y)));
        return v;
    };
    auto opaque = image_of([](int x, int y) { Rgba c = pattern(x, y); return argb(255, c.r, c.g, c.b); });
    auto with_alpha = image_of([](int x, int y) { Rgba c = pattern(x, y); return argb(c.a, c.r, c.g, c.b); });
    // 5- and 6-bit channels expand to 8 bits within one level.
    auto quantised = [](int r_bits, int g_bits, int b_bits) {
        // Drops the low bits, then repeats the top ones below so that full scale stays 255. In 5
        // bits 220 becomes 27, and 216 | 6 = 222. Loaders that scale by division may differ by one
        // level, hence the tolerance of 1 in the 16-bit cases.
        auto q = [](int v, int bits) { int s = v >> (8 - bits); return (s << (8 - bits)) | (s >> (2 * bits - 8)); };
        return image_of([=](int x, int y) { Rgba c = pattern(x, y); return argb(255, q(c.r, r_bits), q(c.g, g_bits), q(c.b, b_bits)); });
    };
    auto rgb24 = [](Rgba c) { return static_cast<uint32_t>((c.r << 16) | (c.g << 8) | c.b); };

    // The two alpha cases hold the same colours with different channel orders, so a loader that
    // ignores the masks fails at least one. In bmp32_rgb the fourth byte is 0x5A, neither 0 nor
    // 255, so that taking it for alpha would show.
    return {
        {"bmp1", fixture::bmp_bytes(BmpSpec{W, H, 1, false, 40, 0, {}, {palette[0], palette[1]}, indices(2)}), paletted(2), false, D3DXIFF_BMP, 0},
        {"bmp4", fixture::bmp_bytes(BmpSpec{W, H, 4, false, 40, 0, {}, palette, indices(16)}), paletted(16), false, D3DXIFF_BMP, 0},
        {"bmp8_top_down", fixture::bmp_bytes(BmpSpec{W, H, 8, true, 40, 0, {}, std::vector<uint32_t>(palette.begin(), palette.begin() + 11), indices(11)}),
         paletted(11), false, D3DXIFF_BMP, 0},
        {"bmp8_core_header", fixture::bmp_bytes(BmpSpec{W, H, 8, false, 12, 0, {}, palette, indices(16)}), paletted(16), false, D3DXIFF_BMP, 0},
        {"bmp16_555", fixture::bmp_bytes(BmpSpec{W, H, 16, false, 40, 0, {}, {}, values([](Rgba c) { return uint32_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3); })}),
         quantised(5, 5, 5), false, D3DXIFF_BMP, 1},
        {"bmp16_565_bitfields", fixture::bmp_bytes(BmpSpec{W, H, 16, false, 40, 3, {0xF800, 0x07E0, 0x001F}, {},
                                                           values([](Rgba c) { return uint32_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3); })}),
         quantised(5, 6, 5), false, D3DXIFF_BMP, 1},
        {"bmp24", fixture::bmp_bytes(BmpSpec{W, H, 24, false, 40, 0, {}, {}, values(rgb24)}), opaque, false, D3DXIFF_BMP, 0},
        {"bmp24_top_down", fixture::bmp_bytes(BmpSpec{W, H, 24, true, 40, 0, {}, {}, values(rgb24)}), opaque, false, D3DXIFF_BMP, 0},
        // The fourth byte of an uncompressed 32-bit pixel is not alpha.
        {"bmp32_rgb", fixture::bmp_bytes(BmpSpec{W, H, 32, false, 40, 0, {}, {}, values([&](Rgba c) { return 0x5A000000u | rgb24(c); })}),
         opaque, false, D3DXIFF_BMP, 0},
        {"bmp32_v4_alpha", fixture::bmp_bytes(BmpSpec{W, H, 32, true, 108, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {},
                                                      values([&](Rgba c) { return static_cast<uint32_t>(c.a) << 24 | rgb24(c); })}),
         with_alpha, true, D3DXIFF_BMP, 0},
        {"bmp32_alphabitfields_rgba_order", fixture::bmp_bytes(BmpSpec{W, H, 32, false, 40, 6, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, {},
                                                                       values([](Rgba c) { return uint32_t(c.r) << 24 | c.g << 16 | c.b << 8 | c.a; })}),
         with_alpha, true, D3DXIFF_BMP, 0},
    };
}

std::vector<FormatCase> all_format_cases() {
    std::vector<FormatCase> all;
    for (auto make : {png_cases, jpeg_cases, bmp_cases}) {
        // The temporary vector lives until the loop ends, so its cases, with their file bytes and
        // images, can be moved out instead of copied.
        for (FormatCase& c : make()) all.push_back(std::move(c));
    }
    return all;
}

// The texture that the in-memory loader makes, read back; the sides are the image's own
// so every texel is one pixel of the file.
struct Loaded {
    // When hr is a failure, image and format keep their zero or empty initial values.
    HRESULT hr;
    test::Image image;
    D3DFORMAT format;
    D3DXIMAGE_INFO info;
};

Loaded load(const std::string& bytes, UINT width, UINT height) {
    Loaded out{};
    IDirect3DTexture9* texture = nullptr;
    // One level, no filter and the format left to the loader: the pixels arrive unscaled, and the
    // format read back is the loader's own choice for the file.
    out.hr = D3DXCreateTextureFromFileInMemoryEx(fixture::device(), bytes.data(), static_cast<UINT>(bytes.size()),
                                                 width, height, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0x30003,
                                                 D3DX_FILTER_NONE, 0, &out.info, nullptr, &texture);
    if (FAILED(out.hr)) return out;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    out.format = desc.Format;
    // The pixels are copied out before the Release below gives up the only reference held here.
    out.image = fixture::read_level(texture, 0);
    texture->Release();
    return out;
}

TEST(D3dxImageLoad, EveryFormatVariantPixelForPixel) {
    for (const FormatCase& c : all_format_cases()) {
        SCOPED_TRACE(c.name);
        Loaded d = load(c.bytes, W, H);
        // Fatal, because without a texture the checks below would only repeat the failure. It ends
        // the whole test, so the remaining cases are not reached.
        ASSERT_EQ(d.hr, D3D_OK);
        // The format must tell whether the file has alpha, both on the texture itself and in the
        // info the loader reports.
        D3DFORMAT format = c.has_alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        EXPECT_EQ(d.format, format);
        EXPECT_EQ(d.info.Format, format);
        EXPECT_EQ(d.info.ImageFileFormat, c.file_format);
        EXPECT_EQ(d.info.Width, static_cast<UINT>(W));
        EXPECT_EQ(d.info.Height, static_cast<UINT>(H));
        EXPECT_TRUE(fixture::pixels_match(c.expected, d.image, c.tolerance));
    }
}

struct BadCase {
    std::string name;
    std::string bytes;
    bool oversize;  // refused by the size limits: exactly D3DXERR_INVALIDDATA, never E_OUTOFMEMORY
};

// The three samples are valid files that the helpers below damage in one place. They are picked by
// position in the case lists, so reordering those lists changes what the offsets apply to.
std::string sample_png() { return png_cases()[1].bytes; }   // RGBA
std::string sample_jpeg() { return jpeg_cases()[1].bytes; }  // progressive
std::string sample_bmp() { return bmp_cases()[6].bytes; }    // 24-bit

size_t jpeg_frame_offset(const std::string& jpeg) {
    // The scan starts after the two bytes of the start marker and stops at the first baseline
    // (0xC0) or progressive (0xC2) frame marker, returning the offset of its 0xFF byte.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (uint8_t(jpeg[i]) == 0xFF && (uint8_t(jpeg[i + 1]) == 0xC0 || uint8_t(jpeg[i + 1]) == 0xC2)) return i;
    }
    // Reports the failure and still returns an offset, as a function with a result cannot use a
    // fatal assertion.
    ADD_FAILURE() << "no frame header";
    return 0;
}

std::string png_with_size(uint32_t width, uint32_t height) {
    std::string png = sample_png();
    // The 8-byte signature is followed by the header chunk's length at 8 and type at 12, so width
    // lies at 16 and height at 20. The CRC is recomputed afterwards; otherwise the file would be
    // refused for its checksum and the size check would not be reached.
    fixture::put_be32(&png, 16, width);
    fixture::put_be32(&png, 20, height);
    fixture::png_fix_crc(&png, 8);
    return png;
}

std::string jpeg_with_size(int width, int height) {
    std::string jpeg = sample_jpeg();
    size_t sof = jpeg_frame_offset(jpeg);
    // After the marker come two bytes of length and one of precision, then height before width,
    // each with its high byte first. The arguments must fit 16 bits.
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width);
    return jpeg;
}

// Offsets count from the start of the file: pixel data offset at 10, header size at 14, width at
// 18, height at 22, bits at 28 and compression at 30. The write is 4 bytes wide, so at 28 it also
// zeroes the low half of the compression, which is 0 in this sample already.
std::string bmp_with(size_t offset, uint32_t v) {
    std::string bmp = sample_bmp();
    fixture::put_le32(&bmp, offset, v);
    return bmp;
}

std::vector<BadCase> bad_cases() {
    // Each entry spoils one thing in a file that would otherwise load. The oversize ones declare
    // huge sides over little data, so the exact error code shows whether the size was refused
    // before memory was asked for. bmp_beyond_side_limit is cut to its 14 + 40 header bytes.
    std::vector<BadCase> cases = {
        {"empty", "", false},
        {"wrong_magic", "GIF89a\x09\x00\x07\x00" + std::string(64, '\0'), false},
        {"png_zero_width", png_with_size(0, H), false},
        {"png_beyond_side_limit", png_with_size(100000, 100000), true},
        {"png_beyond_pixel_budget", png_with_size(16384, 16384), true},
        {"jpeg_zero_height", jpeg_with_size(W, 0), false},
        {"jpeg_beyond_pixel_budget", jpeg_with_size(65535, 65535), true},
        // Arithmetic decoding cannot tell a truncated file: it goes on with zeros.
        {"jpeg_arithmetic", fixture::jpeg_bytes({W, H, 3, false, 90, std::vector<uint8_t>(W * H * 3, 100), true}), false},
        {"bmp_zero_width", bmp_with(18, 0), false},
        {"bmp_beyond_side_limit", bmp_with(18, 100000).substr(0, 54), true},
        {"bmp_rle8", bmp_with(30, 1), false},
        {"bmp_7_bits", bmp_with(28, 7), false},
        {"bmp_header_past_end", bmp_with(14, 0xFFFFFFF0u), false},
        {"bmp_pixels_past_end", bmp_with(10, 0xFFFFFFFFu), false},
    };
    // Both sides at 100,000 make ten billion pixels, more than 32 bits can count, so a size
    // computed in 32 bits would wrap to a smaller number.
    std::string bmp_huge = bmp_with(18, 100000);
    fixture::put_le32(&bmp_huge, 22, 100000);
    cases.push_back({"bmp_100000_square", bmp_huge, true});

    // Masks of a 52-byte header lie inside it: three of them, whatever the compression says.
    std::string short_v2 = bmp_with(14, 52);
    fixture::put_le32(&short_v2, 28, 32);  // bits, then compression BI_ALPHABITFIELDS
    // Has to follow the write at 28, which spans the 2-byte bit count and the low half of the
    // compression; in the other order it would wipe out the 6.
    fixture::put_le32(&short_v2, 30, 6);
    // Cut right after the header, so a loader that looked for masks behind it, as it would with a
    // 40-byte header, would read past the end.
    cases.push_back({"bmp_v2_header_ends_file", short_v2.substr(0, 14 + 52), false});

    std::string bad_crc = sample_png();
    // The file ends with the data chunk's 4-byte CRC and the 12-byte end chunk, so the byte 20
    // from the end still belongs to the data. The CRC is deliberately left as it was and no longer
    // matches.
    bad_crc[bad_crc.size() - 20] ^= 0x55;  // inside the image data
    cases.push_back({"png_corrupt_data", bad_crc, false});

    // Truncations: inside the signature, the headers, the pixel data, and just before the end.
    for (auto [name, whole] : {std::pair<const char*, std::string>{"png", sample_png()}, {"jpeg", sample_jpeg()}, {"bmp", sample_bmp()}}) {
        for (size_t keep : {size_t(2), size_t(16), size_t(40), whole.size() / 2, whole.size() - 12, whole.size() - 1}) {
            // The name also becomes a file name in the test below, so it has to be unique and free
            // of path separators.
            cases.push_back({std::string(name) + "_truncated_to_" + std::to_string(keep), whole.substr(0, keep), false});
        }
    }
    return cases;
}

// Every bad file through both loaders: a negative result, the output pointer untouched
// and no texture left alive on the device.
TEST(D3dxImageLoad, BadFilesFailCleanly) {
    test::TempDir dir;
    // A recognisable value that is not null, so a loader that writes null on failure is caught as
    // well. It is only compared, not dereferenced.
    auto* const untouched = reinterpret_cast<IDirect3DTexture9*>(uintptr_t{0x5A5A5A5A});
    // Taken before any file is loaded. Since the device is shared by the loader tests, only the
    // change in the count means something, not its value.
    const ULONG refs = fixture::device_refs();
    for (const BadCase& c : bad_cases()) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* texture = untouched;
        // The default sides make the loader take the size from the file, so the damaged dimensions
        // reach its size checks.
        HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(fixture::device(), c.bytes.data(), static_cast<UINT>(c.bytes.size()),
                                                         D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                         D3DPOOL_MANAGED, 0x30003, D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        if (c.oversize) {
            // For the other cases any failure code will do; here running out of memory would mean
            // that the limit was not applied first.
            EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
        }
        EXPECT_EQ(texture, untouched);

        std::string path = dir.file(c.name);
        test::write_file(path, c.bytes);
        D3DXIMAGE_INFO info{};
        // texture still holds the marker value from the first loader, so the second is tested from
        // the same start. This call also passes an info structure, where the first passed null.
        hr = D3DXCreateTextureFromFileExA(fixture::device(), path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                          D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0x30003, D3DX_FILTER_NONE, 0, &info,
                                          nullptr, &texture);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        EXPECT_EQ(texture, untouched);
        // Checked after both loaders for each file, so a texture leaked on an error path is
        // reported under the case that leaked it.
        EXPECT_EQ(fixture::device_refs(), refs);
    }
}

}  // namespace
