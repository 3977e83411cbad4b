// The overlay font's faces against GDI: ascent, descent, advances and GGO_GRAY8_BITMAP
// levels as GDI gives them for the caption request (cell 16, average width 8) on the
// proportional and the fixed IPA face; which face a request gets; VDMX heights.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3dx9/d3dx9_font.h"
#include "tests/platform/d3dx9_fixtures.h"
#include "tests/support/support.h"

namespace {

// "ＭＳ　Ｐゴシック" and "ＭＳ　ゴシック" in UTF-8.
const char PROPORTIONAL_NAME[] =
    "\xEF\xBC\xAD\xEF\xBC\xB3\xE3\x80\x80\xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
const char FIXED_NAME[] = "\xEF\xBC\xAD\xEF\xBC\xB3\xE3\x80\x80\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
const char IPA_FOLDER[] = "/usr/share/fonts/opentype/ipafont-gothic/";

// The height follows GDI's convention, as the VDMX cases use it: positive is the height of the
// whole cell, negative the height of the em. The width of 8 and weight of 400 are those of the
// observations, so only family and height vary.
FontFaceRequest caption_request(const char* family, int height = 16) {
    return FontFaceRequest{height, 8, 400, false, true, family};
}

// The family a request gets, or empty.
std::string family_for(const FontFaceRequest& request) {
    FontFace* face = font_face_open(request);
    if (face == nullptr) return "";
    // The name goes into a string of its own before the face is closed, so the result does not
    // depend on the closed face.
    const std::string family = font_face_family(face);
    font_face_close(face);
    return family;
}

class FontFaceAgainstGdi : public ::testing::TestWithParam<const char*> {};

TEST_P(FontFaceAgainstGdi, MetricsAdvancesAndLevelsAreGdis) {
    const fixture::GdiFace gdi = fixture::gdi_face_read(GetParam());
    ASSERT_FALSE(gdi.family.empty());
    FontFace* face = font_face_open(caption_request(gdi.family.c_str()));
    ASSERT_NE(face, nullptr);
    // A request can be answered by another family standing in, whose metrics would say nothing
    // about this file's numbers; the test is skipped then rather than failed.
    if (font_face_family(face) != gdi.family) {
        font_face_close(face);
        GTEST_SKIP() << gdi.family << " is not installed";
    }
    EXPECT_EQ(font_face_ascent(face), gdi.ascent);
    EXPECT_EQ(font_face_descent(face), gdi.descent);
    for (const fixture::GdiGlyph& expected : gdi.glyphs) {
        GlyphBitmap glyph{};
        ASSERT_TRUE(font_face_render(face, expected.code_point, &glyph));
        EXPECT_EQ(glyph.advance, expected.advance) << "U+" << std::hex << static_cast<uint32_t>(expected.code_point);
        // Both maps hold only pixels with ink, so two bitmaps with different empty margins still
        // compare equal, while any shift or changed level shows.
        fixture::Ink want, got;
        // With the caret at 0 and the baseline at the ascent, row 0 is the top of the cell, which
        // is also where glyph.top counts from.
        fixture::gdi_ink(expected, 0, gdi.ascent, &want);
        for (int row = 0; row < glyph.height; ++row)
            for (int column = 0; column < glyph.width; ++column)
                if (int alpha = glyph.alpha[row * glyph.width + column]; alpha != 0)
                    got[{glyph.left + column, glyph.top + row}] = alpha;
        EXPECT_EQ(got, want) << "U+" << std::hex << static_cast<uint32_t>(expected.code_point);
    }
    font_face_close(face);
}

INSTANTIATE_TEST_SUITE_P(IpaFaces, FontFaceAgainstGdi,
                         ::testing::Values("ipagp_16_8.txt", "ipag_16_8.txt"));

// Runs body in a child process whose fontconfig reads only the given configuration.
void with_fonts_conf(const std::string& conf, void (*body)()) {
    // The threadsafe style starts the test program again for the child instead of only forking.
    // The child runs the test anew up to the statement below, so it makes a folder and
    // configuration file of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir dir;
    const std::string file = dir.file("fonts.conf");
    test::write_file(file, "<?xml version=\"1.0\"?>\n<fontconfig>\n" + conf + "</fontconfig>\n");
    // Expectations that fail in the child are not seen by the parent, so the exit code carries
    // them: 1 for any failure, which fails the parent's check for 0. Since body is a plain
    // function pointer, only lambdas without captures fit.
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", file.c_str(), 1);
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Both IPA faces installed where Debian puts them, and seen by fontconfig.
bool both_ipa_faces() {
    // Readable files are not enough: each family is also requested by name and must come back as
    // itself, since another face could have stood in for it.
    return access((std::string(IPA_FOLDER) + "ipag.ttf").c_str(), R_OK) == 0 &&
           access((std::string(IPA_FOLDER) + "ipagp.ttf").c_str(), R_OK) == 0 &&
           family_for(caption_request("IPAGothic")) == "IPAGothic" &&
           family_for(caption_request("IPAPGothic")) == "IPAPGothic";
}

TEST(FontFaceChoice, ProportionalNameTakesTheProportionalFaceElseTheFixedOne) {
    if (!both_ipa_faces()) GTEST_SKIP() << "the IPA faces are not installed";
    EXPECT_EQ(family_for(caption_request(PROPORTIONAL_NAME)), "IPAPGothic");
    EXPECT_EQ(family_for(caption_request(FIXED_NAME)), "IPAGothic");
    // Without the proportional face the fixed one stands in.
    with_fonts_conf(std::string("<dir>") + IPA_FOLDER + "</dir>\n<selectfont><rejectfont><glob>*/ipagp.ttf"
                        "</glob></rejectfont></selectfont>\n",
                    [] { EXPECT_EQ(family_for(caption_request(PROPORTIONAL_NAME)), "IPAGothic"); });
}

// The sfnt file with one table added (tables kept in tag order, each on 4 bytes).
std::string with_table(const std::string& font, const char tag[4], const std::string& table) {
    // Each byte goes through uint8_t first, because a signed char of 0x80 or more would spread its
    // sign over the higher bits.
    auto be16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(font[at]) << 8 | static_cast<uint8_t>(font[at + 1])); };
    auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
    struct Entry {
        std::string tag;
        std::string data;
    };
    std::vector<Entry> tables;
    const uint32_t count = be16(4);
    for (uint32_t i = 0; i < count; ++i) {
        // The table records start at byte 12 and take 16 bytes each: tag, checksum, offset at +8,
        // length at +12. The third record is at 12 + 16 * 2 = 44.
        const size_t record = 12 + 16 * i;
        tables.push_back({font.substr(record, 4), font.substr(be32(record + 8), be32(record + 12))});
    }
    tables.push_back({std::string(tag, 4), table});
    std::sort(tables.begin(), tables.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    std::string out = font.substr(0, 4);
    auto put16 = [&](uint32_t v) { out += static_cast<char>(v >> 8), out += static_cast<char>(v); };
    auto put32 = [&](uint32_t v) { put16(v >> 16), put16(v & 0xFFFF); };
    // The header's search fields need the largest power of two not above the table count. For 17
    // tables power is 16 and log 4, which gives 256, 4 and 17 * 16 - 256 = 16.
    uint32_t power = 1, log = 0;
    while (power * 2 <= tables.size()) power *= 2, ++log;
    put16(static_cast<uint32_t>(tables.size()));
    put16(power * 16);
    put16(log);
    put16(static_cast<uint32_t>(tables.size()) * 16 - power * 16);
    // One more record moves all table data, so every offset is worked out again, starting after
    // the enlarged directory.
    uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
    for (const Entry& entry : tables) {
        out += entry.tag;
        // The checksum is written as 0 and not computed, so the result suits only a reader that
        // does not compare it.
        put32(0);
        put32(offset);
        put32(static_cast<uint32_t>(entry.data.size()));
        // The record keeps the true length while the offset steps by the padded one: 5 bytes
        // advance it by 8. This rounding must agree with the padding written below.
        offset += (static_cast<uint32_t>(entry.data.size()) + 3) & ~3u;
    }
    // The outer % 4 gives a table whose size is already a multiple of 4 no padding instead of 4
    // bytes.
    for (const Entry& entry : tables) out += entry.data + std::string((4 - entry.data.size() % 4) % 4, '\0');
    return out;
}

// A VDMX table with one 1:1 ratio range over the entries (ppem, yMax, yMin); group_offset
// moves the group's offset (past the table's end, for a damaged table).
std::string vdmx(const std::vector<std::array<int, 3>>& entries, int group_offset = 12) {
    std::string out;
    auto put16 = [&](int v) { out += static_cast<char>((v >> 8) & 0xFF), out += static_cast<char>(v & 0xFF); };
    put16(1);  // version
    put16(1);  // groups
    put16(1);  // ratio ranges
    // Six header bytes, this 4-byte ratio and the 2-byte offset make 12, the default group_offset,
    // so the group follows directly.
    out += std::string("\x01\x01\x01\x01", 4);
    put16(group_offset);
    put16(static_cast<int>(entries.size()));
    // The first and last entries give the group's size range, so entries must not be empty and
    // must ascend by ppem.
    out += static_cast<char>(entries.front()[0]);
    out += static_cast<char>(entries.back()[0]);
    for (const auto& entry : entries)
        for (int v : entry) put16(v);
    return out;
}

TEST(FontFaceVdmx, HeightsComeFromTheVdmxTableFirst) {
    const std::string ipag = std::string(IPA_FOLDER) + "ipag.ttf";
    if (access(ipag.c_str(), R_OK) != 0) GTEST_SKIP() << "IPAGothic is not installed";
    const std::string font = test::read_file(ipag);
    // Without the table the cell of 16 takes ppem 15 with ascent 13 and descent 3.
    const std::vector<std::array<int, 3>> entries = {{14, 12, -3}, {15, 13, -4}, {16, 14, -4}};
    // The entry for 14 needs 12 + 3 = 15 rows and fits a cell of 16, the one for 15 needs 13 + 4 =
    // 17 and does not. A height of -15 picks ppem 15 directly. The table is 34 bytes long, so an
    // offset of 200 lies outside it and the heights without a table return.
    struct Case {
        const char* name;
        std::string table;
        int height, ascent, descent;
    };
    const Case cases[] = {
        {"largest size that fits the cell", vdmx(entries), 16, 12, 3},
        {"the entry of the em", vdmx(entries), -15, 13, 4},
        {"a group past the table's end", vdmx(entries, 200), 16, 13, 3},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        test::write_file(dir.file("vdmx.ttf"), with_table(font, "VDMX", c.table));
        // Static, because the lambda below may not capture anything and still has to reach the
        // case. The restarted child runs this loop too and so sets it for itself.
        static const Case* current;
        current = &c;
        // The folder holds the only font this configuration lists, so a face that opens must be
        // the altered one. The cache goes into the same folder and disappears with it.
        with_fonts_conf("<dir>" + dir.path() + "</dir>\n<cachedir>" + dir.path() + "</cachedir>\n", [] {
            FontFace* face = font_face_open(caption_request("", current->height));
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(font_face_ascent(face), current->ascent) << current->name;
            EXPECT_EQ(font_face_descent(face), current->descent) << current->name;
            font_face_close(face);
        });
    }
}

}  // namespace
