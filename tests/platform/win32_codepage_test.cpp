// Code page 932 decoding, character by character and whole texts; encoding, and the two
// conversion calls built on them.
#include <functional>
#include <string>

#include "platform/win32/win32.h"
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

// Every character the page decodes encodes to a code of the same character, and where the
// page has two codes for one, to the one Windows encodes to.
TEST(Win32Codepage, EncodesEveryCharacterBackToItsCode) {
    int characters = 0;
    for (int b0 = 0x81; b0 <= 0xFC; ++b0) {
        for (int b1 = 0x40; b1 <= 0xFC; ++b1) {
            const unsigned char pair[2] = {static_cast<unsigned char>(b0), static_cast<unsigned char>(b1)};
            char32_t c;
            bool full;
            if (cp932_next(pair, 2, &c, &full) != 2 || c == U'\uFFFD') continue;
            ++characters;
            unsigned char code[2];
            ASSERT_EQ(cp932_encode(c, code), 2u) << std::hex << b0 << b1;
            char32_t back;
            ASSERT_EQ(cp932_next(code, 2, &back, &full), 2u);
            ASSERT_EQ(back, c) << std::hex << b0 << b1;
        }
    }
    EXPECT_GT(characters, 7000);
    struct Case {
        char32_t c;
        uint16_t code;  // 0: none
    };
    const Case cases[] = {
        {U'A', 0x41}, {U'\uFF71', 0xB1},  // half-width katakana: one byte
        {U'\u306C', 0x82CA},               // ぬ
        {U'\u2235', 0x81E6}, {U'\u2252', 0x81E0}, {U'\uFFE2', 0x81CA},  // JIS X 0208 before NEC row 13
        {U'\u2160', 0x8754},                // NEC row 13 before the IBM extensions
        {U'\u2170', 0xFA40}, {U'\u7E8A', 0xFA5C},  // IBM extensions before the NEC-selected ones
        {U'\u20AC', 0}, {U'\u00A5', 0}, {U'\U0001F600', 0},
    };
    for (const Case& k : cases) {
        unsigned char code[2] = {};
        const size_t n = cp932_encode(k.c, code);
        const uint16_t got = n == 2 ? static_cast<uint16_t>(code[0] << 8 | code[1]) : n == 1 ? code[0] : 0;
        EXPECT_EQ(got, k.code) << std::hex << static_cast<uint32_t>(k.c);
    }
}

// The conversion calls as documented for flags 0: sizes asked for, the NUL with length -1,
// replacement of what cannot be converted, and the failures.
TEST(Win32Codepage, ConversionCallsFromUtf8AndToCodePage932) {
    // "aぬ😀" then an invalid byte: 1 + 1 + 2 (a surrogate pair) + 1 (U+FFFD) units and the NUL.
    const char utf8[] = "a\xE3\x81\xAC\xF0\x9F\x98\x80\xFF";
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0), 6);
    WCHAR wide[8] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 8), 6);
    EXPECT_EQ(std::u16string(wide, 6), std::u16string(u"a\u306C\U0001F600\uFFFD", 5) + u'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, 4, wide, 8), 2);  // no NUL without -1
    // Overlong, surrogate, cut-short and beyond-range sequences: one U+FFFD per byte.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC0\xAF\xED\xA0\x80\xE3\x81", -1, wide, 8), 8);
    EXPECT_EQ(wide[0], u'\uFFFD');
    EXPECT_EQ(wide[6], u'\uFFFD');

    // The emoji's two units have no code: one '?' each, and the default is reported used.
    char bytes[8] = {};
    BOOL used = FALSE;
    ASSERT_EQ(WideCharToMultiByte(932, 0, wide, MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 8), bytes, 8,
                                  nullptr, &used),
              7);
    EXPECT_EQ(std::string(bytes), "a\x82\xCA???");
    EXPECT_TRUE(used);
    EXPECT_EQ(WideCharToMultiByte(932, 0, wide, -1, nullptr, 0, nullptr, nullptr), 7);

    struct Failure {
        std::function<int()> call;
        DWORD error;
    };
    const Failure failures[] = {
        {[&] { return MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 5); }, ERROR_INSUFFICIENT_BUFFER},
        {[&] { return WideCharToMultiByte(932, 0, wide, -1, bytes, 6, nullptr, nullptr); }, ERROR_INSUFFICIENT_BUFFER},
        {[&] { return MultiByteToWideChar(CP_UTF8, 1, utf8, -1, wide, 8); }, ERROR_INVALID_FLAGS},
        {[&] { return MultiByteToWideChar(932, 0, utf8, -1, wide, 8); }, ERROR_INVALID_PARAMETER},
        {[&] { return MultiByteToWideChar(CP_UTF8, 0, utf8, 0, wide, 8); }, ERROR_INVALID_PARAMETER},
        {[&] { return WideCharToMultiByte(CP_UTF8, 0, wide, -1, bytes, 8, nullptr, nullptr); }, ERROR_INVALID_PARAMETER},
    };
    for (size_t i = 0; i < std::size(failures); ++i) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(failures[i].call(), 0) << i;
        EXPECT_EQ(GetLastError(), failures[i].error) << i;
    }
}

}  // namespace
