// The overlay font on the software device: GDI's glyphs at GDI's carets, the colour times
// coverage, clipping to the rectangle, the zero byte and line breaks, the glyph cache
// starting over when full, any byte string, a golden caption, and no font installed.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9_test.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/d3dx9_font.h"
#include "platform/win32/win32_codepage.h"
#include "tests/platform/d3dx9_fixtures.h"
#include "tests/support/recording_device.h"
#include "tests/support/support.h"

namespace {

// "ＭＳ　Ｐゴシック" in Shift-JIS.
const char FACE_NAME[] = "\x82\x6c\x82\x72\x81\x40\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
// "お気に入りの画像をロードして・・・"
const char CAPTION[] =
    "\x82\xa8\x8b\x43\x82\xc9\x93\xfc\x82\xe8\x82\xcc\x89\xe6\x91\x9c\x82\xf0\x83\x8d\x81\x5b"
    "\x83\x68\x82\xb5\x82\xc4\x81\x45\x81\x45\x81\x45";

// Opaque, because end() sets the alpha of every pixel it reads to 0xFF; background pixels can then
// be compared as whole values.
const uint32_t BLACK = 0xFF000000u;

// Each test gets a device and a caption font of its own. draw() is begin(), one DrawTextA and
// end(), and begin() clears the target, so images do not build on each other. A test that wants
// several draws in one image calls begin() and end() itself.
class FontOnDevice : public ::testing::Test {
protected:
    static constexpr UINT WIDTH = 640;
    static constexpr UINT HEIGHT = 480;

    void SetUp() override {
        device_ = d3d9_test_create_device(WIDTH, HEIGHT, D3DFMT_X8R8G8B8);
        ASSERT_NE(device_, nullptr);
        font_ = create_font();
        ASSERT_NE(font_, nullptr);
    }

    // This also runs when an assertion in SetUp failed, hence the null checks. The font goes
    // before the device it was made on.
    void TearDown() override {
        if (font_ != nullptr) font_->Release();
        if (device_ != nullptr) device_->Release();
    }

    // The caller owns the returned font and must release it. A failure is recorded with EXPECT,
    // since ASSERT cannot be used in a function that returns a value, so callers check for null
    // themselves.
    ID3DXFont* create_font(INT height = 16, UINT width = 8) {
        ID3DXFont* font = nullptr;
        HRESULT result = D3DXCreateFontA(device_, height, width, FW_NORMAL, 0, FALSE,
                                         SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                         FIXED_PITCH | FF_SCRIPT, FACE_NAME, &font);
        EXPECT_GE(result, 0);
        return font;
    }

    // The states the text draw pass sets: colour times coverage, blended over the target.
    void begin() {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, BLACK, 1.0f, 0);
        device_->BeginScene();
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        // Over the black target this leaves source times alpha: white text with a coverage of 0x80
        // reads back as about 0x80 in each channel, so the image shows coverage directly.
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Point sampling takes one texel per pixel unchanged. Linear filtering could mix
        // neighbouring texels and blur the exact comparisons.
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    }

    test::Image end() {
        device_->EndScene();
        test::Image image;
        IDirect3DSurface9* target = nullptr;
        // On a failure here or at the lock the image stays empty with no size, so a caller's
        // comparison with real pixels fails.
        if (FAILED(device_->GetRenderTarget(0, &target))) return image;
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(target->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            image.width = WIDTH;
            image.height = HEIGHT;
            for (UINT y = 0; y < HEIGHT; ++y) {
                // Pitch counts bytes and may exceed WIDTH * 4, so the row address is found in
                // bytes before the cast to pixels.
                const auto* row = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
                // The top byte of an X8R8G8B8 pixel has no defined meaning; setting it makes equal
                // colours compare equal.
                for (UINT x = 0; x < WIDTH; ++x) image.pixels.push_back(row[x] | 0xFF000000u);
            }
            target->UnlockRect();
        }
        // GetRenderTarget added a reference, which has to be given back even when the lock failed.
        target->Release();
        return image;
    }

    // rect is taken by value, so DrawTextA gets the address of a copy and the caller's rectangle
    // cannot change between draws.
    test::Image draw(ID3DXFont* font, const std::string& text, RECT rect, D3DCOLOR color,
                     INT count, DWORD format = DT_LEFT | DT_TOP) {
        begin();
        font->DrawTextA(nullptr, text.data(), count, &rect, format, color);
        return end();
    }

    test::Image draw(const std::string& text, RECT rect, D3DCOLOR color = 0xFFFFFFFFu) {
        // The count includes the string's terminating zero, so these draws also rely on the zero
        // byte ending the text and leaving no mark.
        return draw(font_, text, rect, color, static_cast<INT>(text.size()) + 1);
    }

    IDirect3DDevice9* device_ = nullptr;
    ID3DXFont* font_ = nullptr;
};

// The smallest box holding every pixel that is not black; empty (right <= left) if none.
RECT lit_box(const test::Image& image, RECT within = {0, 0, 1 << 20, 1 << 20}) {
    // The box starts inside out, so the first lit pixel sets all four sides and an image without
    // any keeps right at -1, left of left. Right and bottom are exclusive: a single pixel at (3,
    // 5) gives {3, 5, 4, 6}.
    RECT box{1 << 20, 1 << 20, -1, -1};
    for (int y = std::max(0, within.top); y < std::min(image.height, within.bottom); ++y) {
        for (int x = std::max(0, within.left); x < std::min(image.width, within.right); ++x) {
            if (image.at(x, y) == BLACK) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

// One lit pixel in the cell is enough. Pair it with nothing_lit_outside when the ink must also
// stay within bounds.
bool lit_inside(const test::Image& image, RECT cell) {
    RECT box = lit_box(image, cell);
    return box.right > box.left;
}

::testing::AssertionResult nothing_lit_outside(const test::Image& image, RECT rect) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            if (!inside && image.at(x, y) != BLACK) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << image.at(x, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The glyphs GDI gives the caption face (tests/data/gdi), drawn where D3DX draws them on
// Windows: each at its caret plus its origin, the baseline at the top plus the ascent, the
// caret stepping by GDI's advances; alpha from the 65 levels.
TEST_F(FontOnDevice, DrawsGdisGlyphsAtGdisCarets) {
    // Opens the face with the same height, width, weight and name as create_font, to learn which
    // family the font under test draws with and so which observations apply. The 16 is the name's
    // length in bytes, eight characters of two bytes.
    FontFace* face = font_face_open(FontFaceRequest{16, 8, 400, false, true, cp932_to_utf8(FACE_NAME, 16).c_str()});
    ASSERT_NE(face, nullptr);
    const std::string family = font_face_family(face);
    font_face_close(face);
    const char* file = family == "IPAPGothic" ? "ipagp_16_8.txt" : family == "IPAGothic" ? "ipag_16_8.txt" : nullptr;
    if (file == nullptr) GTEST_SKIP() << "no GDI observations of " << family;
    const fixture::GdiFace gdi = fixture::gdi_face_read(file);
    ASSERT_FALSE(gdi.glyphs.empty());

    // "Agj0お気・ロ", the fixture's glyphs.
    test::Image image = draw("Agj0\x82\xa8\x8b\x43\x81\x45\x83\x8d", RECT{10, 20, 640, 480});
    fixture::Ink ink;
    // The caret starts at the rectangle's left edge and adds up the advances in the file's order,
    // so the drawn string must list the same characters in the same order. A wrong advance shifts
    // every glyph after it.
    int caret = 10;
    for (const fixture::GdiGlyph& glyph : gdi.glyphs) {
        fixture::gdi_ink(glyph, caret, 20 + gdi.ascent, &ink);
        caret += glyph.advance;
    }
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Every pixel of the target is checked, not only the inked ones; a pixel missing from
            // the map must be black.
            const auto found = ink.find({x, y});
            const uint32_t alpha = found == ink.end() ? 0 : static_cast<uint32_t>(found->second);
            // Multiplying by 0x010101 copies the alpha into red, green and blue: 0x7F expects
            // 0xFF7F7F7F, white text at that coverage over black.
            ASSERT_EQ(image.at(x, y), BLACK | alpha * 0x010101u) << "(" << x << ", " << y << ")";
        }
}

TEST_F(FontOnDevice, ColourMultipliesCoverage) {
    const D3DCOLOR color = 0xFF20C040u;
    test::Image image = draw("\x81\xa1", RECT{4, 4, 640, 480}, color);  // ■, solid inside
    int solid = 0;
    for (uint32_t pixel : image.pixels) {
        if (pixel == BLACK) continue;
        int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        // Opaque colour over black: colour × coverage in every channel.
        ASSERT_LE(r, 0x20);
        ASSERT_LE(b, 0x40);
        // Cross-multiplied, this asks for r : g = 0x20 : 0xC0 at any coverage without dividing.
        // Half coverage gives r 16 and g 96, and 16 * 192 = 96 * 32. The tolerance of 0xC0 is what
        // one step of rounding in r amounts to.
        ASSERT_NEAR(r * 0xC0, g * 0x20, 0xC0);
        ASSERT_NEAR(b * 0xC0, g * 0x40, 0xC0);
        // Full coverage must give the exact colour. Counting such pixels keeps the test from
        // passing on faint edges alone.
        if (pixel == (color | 0xFF000000u)) ++solid;
    }
    EXPECT_GT(solid, 64);

    // Half alpha blends half of the colour over what is there.
    image = draw("\x81\xa1", RECT{4, 4, 640, 480}, 0x80FFFFFFu);
    RECT box = lit_box(image);
    // The centre of the square has full coverage, so only the colour's own alpha acts there: 0x80
    // of 0xFF times white is 0x80, give or take one for rounding.
    uint32_t centre = image.at((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    EXPECT_NEAR(static_cast<int>(centre & 0xFF), 0x80, 1) << std::hex << centre;
}

TEST_F(FontOnDevice, ClipsToTheRectangle) {
    const std::string text = std::string(CAPTION);
    const RECT full{8, 8, 640, 480};
    // Drawn with room to spare, this is what each clipped image is held against. Clipping may
    // remove pixels but must not move, scale or rewrap the text.
    test::Image reference = draw(text, full);
    ASSERT_TRUE(lit_inside(reference, full));

    struct Case {
        const char* name;
        RECT rect;
        RECT visible;  // where the reference pixels must show; empty for none
    };
    // The empty visible rectangles contain no pixel, so for those cases the whole image has to be
    // black.
    const Case cases[] = {
        {"right edge inside a glyph", {8, 8, 43, 480}, {8, 8, 43, 480}},
        {"bottom edge inside the line", {8, 8, 640, 17}, {8, 8, 640, 17}},
        {"empty", {8, 8, 8, 480}, {0, 0, 0, 0}},
        {"negative width", {8, 8, -20, 480}, {0, 0, 0, 0}},
        {"negative height", {8, 8, 640, -96}, {0, 0, 0, 0}},
        {"far outside", {-100000, -100000, -99000, -99990}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        test::Image image = draw(text, c.rect);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                bool inside = x >= c.visible.left && x < c.visible.right && y >= c.visible.top &&
                              y < c.visible.bottom;
                ASSERT_EQ(image.at(x, y), inside ? reference.at(x, y) : BLACK)
                    << c.name << " at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(FontOnDevice, CountZeroByteAndLineBreaks) {
    const RECT rect{0, 0, 640, 480};
    // A zero byte ends the text; a count shorter than the text cuts it.
    test::Image ab = draw(font_, "AB", rect, 0xFFFFFFFFu, 3);
    // The length has to be given, or the string would end at the inner zero. The six bytes are A,
    // B, zero, C, D and the literal's own zero, and only AB may show.
    EXPECT_EQ(draw(font_, std::string("AB\0CD", 6), rect, 0xFFFFFFFFu, 6).pixels, ab.pixels);
    EXPECT_EQ(draw(font_, "ABCD", rect, 0xFFFFFFFFu, 2).pixels, ab.pixels);
    // A count of -1 takes the text up to its terminating zero.
    EXPECT_EQ(draw(font_, "AB", rect, 0xFFFFFFFFu, -1).pixels, ab.pixels);
    EXPECT_TRUE(nothing_lit_outside(ab, RECT{0, 0, 32, 16}));

    // Line feed, carriage return and the pair each start a new line, one line height (16)
    // down at the left edge.
    for (const char* text : {"A\nB", "A\rB", "A\r\nB"}) {
        test::Image image = draw(text, rect);
        // The B has to stand in the second line. For the pair, two breaks instead of one would put
        // it at rows 32 to 48, outside the area checked next.
        EXPECT_TRUE(lit_inside(image, RECT{0, 16, 16, 32})) << text;
        EXPECT_TRUE(nothing_lit_outside(image, RECT{0, 0, 16, 32})) << text;
    }
    RECT one_line = rect;
    // The return value is the height of the text: three lines of 16 make 48, with the pair counted
    // as one break. Empty or null text and a null rectangle give 0.
    EXPECT_EQ(font_->DrawTextA(nullptr, "A\r\nB\nC", -1, &one_line, 0, 0xFFFFFFFFu), 48);
    EXPECT_EQ(font_->DrawTextA(nullptr, "", -1, &one_line, 0, 0xFFFFFFFFu), 0);
    EXPECT_EQ(font_->DrawTextA(nullptr, nullptr, -1, &one_line, 0, 0xFFFFFFFFu), 0);
    EXPECT_EQ(font_->DrawTextA(nullptr, "A", -1, nullptr, 0, 0xFFFFFFFFu), 0);
}

TEST_F(FontOnDevice, AnyByteStringIsSafe) {
    // Lone and invalid lead bytes, bytes that are no character, control bytes.
    const std::string texts[] = {
        "\x82", "\x82\x20", "\x82\x7f", "\xff\xfe\xfd", "\x80\xa0", "\xfc\xfc\x81",
        std::string("\x01\x02\t\x1b", 4), "\xef\x40\xf0\x40\xfc\xfc",
    };
    // The count passed by draw() puts a zero byte after each text, so a lone lead byte at the end
    // meets that zero as its second byte.
    for (const std::string& text : texts) {
        test::Image image = draw(text, RECT{8, 8, 120, 40});
        // The rectangle reaches down to 40 but ink is allowed only to 24, so a byte taken for a
        // line break would show up below the first line.
        EXPECT_TRUE(nothing_lit_outside(image, RECT{8, 8, 120, 24}));
    }
    std::string every_byte;
    // Starts at 1 because a zero would end the text at once. The run includes both line break
    // bytes and lead bytes followed by bytes that may or may not complete them.
    for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
    test::Image image = draw(every_byte, RECT{0, 0, 640, 480});
    EXPECT_TRUE(lit_inside(image, RECT{0, 0, 640, 480}));
}

TEST_F(FontOnDevice, FullCacheStartsOverWithTheSamePixels) {
    // 1,200 distinct kanji in 30 lines of 40, more than the glyph cache holds, drawn in
    // one call, against each line drawn alone by a fresh font.
    std::string lines[30];
    std::string all;
    // Starts at 0x889F, the first kanji in Shift-JIS order. The trail byte skips 0x7F, which is
    // never a second byte, and after 0xFC goes back to 0x40 under the next lead: 0x88FC is
    // followed by 0x8940.
    unsigned lead = 0x88, trail = 0x9F;
    for (std::string& line : lines) {
        for (int column = 0; column < 40; ++column) {
            line += static_cast<char>(lead);
            line += static_cast<char>(trail);
            if (++trail == 0x7F) ++trail;
            if (trail > 0xFC) {
                trail = 0x40;
                ++lead;
            }
        }
        all += line + "\n";
    }
    test::Image together = draw(all, RECT{0, 0, 640, 480});
    // One begin() for all 30 lines, since each begin() clears the target. Line i is placed at 16 *
    // i, where the line breaks put it in the single draw.
    begin();
    for (int i = 0; i < 30; ++i) {
        // A new font for each line starts without glyphs from earlier lines, so the reference does
        // not depend on what happens when the cache fills up.
        ID3DXFont* fresh = create_font();
        ASSERT_NE(fresh, nullptr);
        RECT rect{0, 16 * i, 640, 480};
        fresh->DrawTextA(nullptr, lines[i].c_str(), -1, &rect, 0, 0xFFFFFFFFu);
        fresh->Release();
    }
    test::Image alone = end();
    // The last line starts at 16 * 29 = 464. Ink there shows that the text was drawn to its end,
    // after the cache had started over.
    EXPECT_TRUE(lit_inside(together, RECT{0, 464, 640, 480}));
    EXPECT_EQ(together.pixels, alone.pixels);
}

TEST_F(FontOnDevice, GoldenCaption) {
    test::Image image = draw(CAPTION, RECT{4, 4, 640, 480});
    // Only the top left 280 by 24 pixels go into the golden image, which keeps it small; the check
    // on ink outside the caption's box uses the full target.
    test::Image line;
    line.width = 280;
    line.height = 24;
    for (int y = 0; y < line.height; ++y) {
        for (int x = 0; x < line.width; ++x) line.pixels.push_back(image.at(x, y));
    }
    // The caption has 17 characters. The box allows 18 pixels for each and two to the left of the
    // start, and holds the height to the line's 16 rows.
    EXPECT_TRUE(nothing_lit_outside(image, RECT{2, 4, 4 + 17 * 18, 20}));
    EXPECT_TRUE(test::matches_golden("font_caption", line));
}

TEST_F(FontOnDevice, QuadsMapTexelsOntoPixels) {
    // The recording device stands between the font and the real device, so the test sees the
    // vertices the font submits and not just the resulting pixels.
    auto* recording = new test::RecordingDevice(device_);
    ID3DXFont* font = nullptr;
    ASSERT_GE(D3DXCreateFontA(recording, 16, 8, FW_NORMAL, 0, FALSE, SHIFTJIS_CHARSET, 0, 0, 0,
                              FACE_NAME, &font),
              0);
    // Drops the calls made while creating the font, leaving only those of the one DrawTextA.
    recording->clear();
    RECT rect{3, 5, 640, 480};
    font->DrawTextA(nullptr, CAPTION, -1, &rect, 0, 0xC0123456u);

    // Must match the submitted vertex layout byte for byte: four floats, a colour and two floats
    // make the 28 bytes checked below.
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse;
        float u, v;
    };
    IDirect3DTexture9* atlas = nullptr;
    int quads = 0;
    for (const test::DeviceCall& call : recording->calls()) {
        // Keeps the latest texture that was set, which is the one the next draw samples. Calls
        // that set null are passed over, so the unbinding at the end does not lose it.
        if (call.name == "SetTexture" && call.args[1] != 0) {
            atlas = reinterpret_cast<IDirect3DTexture9*>(call.args[1]);
        }
        if (call.name != "DrawIndexedPrimitiveUP") continue;
        ASSERT_NE(atlas, nullptr);
        D3DSURFACE_DESC desc{};
        ASSERT_GE(atlas->GetLevelDesc(0, &desc), 0);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(call.args[0], D3DPT_TRIANGLELIST);
        EXPECT_EQ(call.args[6], 28u);
        std::vector<Vertex> vertices = call.vertices_as<Vertex>();
        quads += static_cast<int>(vertices.size() / 4);
        for (const Vertex& v : vertices) {
            // Direct3D 9 puts pixel centres at whole coordinates, so pixel edges lie at halves. A
            // glyph at pixel 3 must start at x 2.5; starting at 3.0 would sample on the border
            // between texels.
            EXPECT_EQ(v.x + 0.5f, std::floor(v.x + 0.5f));
            EXPECT_EQ(v.y + 0.5f, std::floor(v.y + 0.5f));
            // u times the width must be a whole number, meaning the quad's edges fall on texel
            // edges. Together with the half-pixel positions this gives one texel per pixel.
            EXPECT_EQ(v.u * desc.Width, std::floor(v.u * desc.Width));
            EXPECT_EQ(v.v * desc.Height, std::floor(v.v * desc.Height));
            EXPECT_EQ(v.diffuse, 0xC0123456u);
            // The rectangle's corner (3, 5) less the half pixel: no quad may begin left of or
            // above it.
            EXPECT_GE(v.x, 2.5f);
            EXPECT_GE(v.y, 4.5f);
        }
    }
    EXPECT_EQ(quads, 17);  // one per visible glyph
    // The glyph texture is not left bound.
    ASSERT_FALSE(recording->calls().empty());
    // Has to be the very last call, so nothing drawn after the text picks up the glyph texture by
    // accident.
    EXPECT_EQ(recording->calls().back().text(), "SetTexture(0,null)");
    font->Release();
    recording->Release();
}

TEST_F(FontOnDevice, CreationRefusesBadArguments) {
    // A non-null value that is no font, so the check for null below proves that the failing call
    // wrote the pointer. It is never used as a font.
    ID3DXFont* font = reinterpret_cast<ID3DXFont*>(this);
    EXPECT_LT(D3DXCreateFontA(nullptr, 16, 8, FW_NORMAL, 0, FALSE, SHIFTJIS_CHARSET, 0, 0, 0,
                              FACE_NAME, &font),
              0);
    EXPECT_EQ(font, nullptr);
    EXPECT_LT(D3DXCreateFontA(device_, 16, 8, FW_NORMAL, 0, FALSE, SHIFTJIS_CHARSET, 0, 0, 0,
                              FACE_NAME, nullptr),
              0);
    // Set again, because the first call had already cleared it and a height of 0 has to clear it
    // by itself.
    font = reinterpret_cast<ID3DXFont*>(this);
    EXPECT_LT(D3DXCreateFontA(device_, 0, 8, FW_NORMAL, 0, FALSE, SHIFTJIS_CHARSET, 0, 0, 0,
                              FACE_NAME, &font),
              0);
    EXPECT_EQ(font, nullptr);
    // An unknown face name still gives a Japanese face.
    EXPECT_GE(D3DXCreateFontA(device_, 16, 8, FW_NORMAL, 0, FALSE, SHIFTJIS_CHARSET, 0, 0, 0,
                              "no such face", &font),
              0);
    ASSERT_NE(font, nullptr);
    font->Release();
}

// With no font installed at all creation fails and leaves the font none. Runs in a child
// process started fresh, so fontconfig first reads the empty configuration there.
TEST(FontWithoutFonts, CreationFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir dir;
    std::string config = dir.file("fonts.conf");
    test::write_file(config, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    // Exit code 0 needs all three: a device, so the failure cannot come from lacking one, a failed
    // result, and a null font. The font starts as the device's address, so null means the call
    // cleared it.
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", config.c_str(), 1);
            IDirect3DDevice9* device = d3d9_test_create_device(64, 64, D3DFMT_X8R8G8B8);
            ID3DXFont* font = reinterpret_cast<ID3DXFont*>(device);
            HRESULT result = D3DXCreateFontA(device, 16, 8, FW_NORMAL, 0, FALSE,
                                             SHIFTJIS_CHARSET, 0, 0, 0, FACE_NAME, &font);
            std::exit(device != nullptr && result < 0 && font == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ShowcaseCaptions, DecodeToFullWidthJapanese) {
    struct Case {
        const char* shift_jis;
        const char* utf8;
    };
    const Case cases[] = {
        {"\x8d\x87\x90\xac\x91\x66\x8d\xde\x82\xc9\x81\x45\x81\x45\x81\x45", "合成素材に・・・"},
        {CAPTION, "お気に入りの画像をロードして・・・"},
        {"\x82\xcc\x82\xce\x82\xb5\x82\xc4", "のばして"},
        {"\x82\xb8\x82\xe7\x82\xb5\x82\xc4", "ずらして"},
        {"\x82\xdc\x82\xed\x82\xb5\x82\xc4", "まわして"},
        {"\x91\xa6\x90\xc8\x83\x47\x83\x8d\x89\xe6\x82\xf0\x8d\xec\x82\xc1\x82\xbf\x82\xe1\x82"
         "\xa8\x82\xa4\x81\x49",
         "即席エロ画を作っちゃおう！"},
    };
    for (const Case& c : cases) {
        // The text holds no zero byte, so strlen gives its full length in bytes, two for each
        // character here.
        size_t length = std::strlen(c.shift_jis);
        EXPECT_EQ(cp932_to_utf8(c.shift_jis, length), c.utf8);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.shift_jis);
        for (size_t at = 0; at < length;) {
            char32_t code_point = 0;
            bool full_width = false;
            // cp932_next returns how many bytes it took, and the loop ends only because that moves
            // at forward. It is told how many bytes remain, so a character cannot run past the
            // end. The four characters in 8 bytes of the third caption take four rounds.
            at += cp932_next(bytes + at, length - at, &code_point, &full_width);
            EXPECT_TRUE(full_width) << c.utf8 << " at byte " << at;
        }
    }
}

}  // namespace
