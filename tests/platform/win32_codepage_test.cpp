// Code page 932 decoding, character by character and whole texts.
#include "platform/win32/win32_codepage.h"
#include "tests/support/support.h"

namespace {

struct DecodeCase {
    const char* bytes;
    size_t length;
    size_t used;
    char32_t code_point;
    bool full_width;
};

TEST(Win32Codepage, DecodesOneCharacter) {
    const DecodeCase cases[] = {
        {"A", 1, 1, U'A', false},
        {"\\", 1, 1, U'\\', false},               // 0x5C stays a backslash
        {"\xB1", 1, 1, U'\uFF71', false},         // half-width katakana
        {"\x82\xCA", 2, 2, U'\u306C', true},      // ぬ
        {"\x81\x5B", 2, 2, U'\u30FC', true},      // ー
        {"\x81\x5F", 2, 2, U'\uFF3C', true},      // full-width backslash
        {"\x82", 1, 1, U'\uFFFD', false},         // lead byte at the end of the text
        {"\x82\xCA", 1, 1, U'\uFFFD', false},     // length cuts the pair
        {"\x81\x20", 2, 1, U'\uFFFD', false},     // invalid trail byte: taken on its own
        {"\x80", 1, 1, U'\uFFFD', false},
        {"\xFF", 1, 1, U'\uFFFD', false},
        {"\x85\x40", 2, 2, U'\uFFFD', true},      // unassigned pair
    };
    for (const DecodeCase& c : cases) {
        char32_t code = 0;
        bool full = !c.full_width;
        size_t used = cp932_next(reinterpret_cast<const unsigned char*>(c.bytes), c.length, &code, &full);
        EXPECT_EQ(used, c.used) << testing::PrintToString(c.bytes);
        EXPECT_EQ(static_cast<uint32_t>(code), static_cast<uint32_t>(c.code_point)) << testing::PrintToString(c.bytes);
        EXPECT_EQ(full, c.full_width) << testing::PrintToString(c.bytes);
    }
}

TEST(Win32Codepage, ConvertsWholeTextsToUtf8) {
    const char title[] = "\x82\xCA\x82\xDB\x82\xA9\x82\xE9\x82\xDD\x81\x5B";
    EXPECT_EQ(cp932_to_utf8(title, sizeof title - 1), "ぬぽかるみー");
    const char fatal[] = "DirectX9\x82\xAA\x8B\x4E\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42";
    EXPECT_EQ(cp932_to_utf8(fatal, sizeof fatal - 1), "DirectX9が起動できません。");
    EXPECT_EQ(cp932_to_utf8("a\x81 b\x82", 5), "a\xEF\xBF\xBD b\xEF\xBF\xBD");
    EXPECT_EQ(cp932_to_utf8("", 0), "");
}

}  // namespace
