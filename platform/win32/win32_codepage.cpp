// Code page 932 decoding. Single bytes are ASCII (0x00-0x7F) and half-width katakana
// (0xA1-0xDF); lead bytes 0x81-0x9F and 0xE0-0xFC take a trail byte 0x40-0x7E or
// 0x80-0xFC. The two-byte table is filled once from glibc's iconv "CP932" on first use;
// afterwards decoding is a table lookup. A lead byte without a valid trail byte takes one
// byte and decodes as U+FFFD, so the next byte is read on its own.
#include "platform/win32/win32_codepage.h"

#include <iconv.h>

#include <cstring>
#include <memory>

#define LEAD_COUNT 60    // 0x81-0x9F and 0xE0-0xFC
#define TRAIL_COUNT 189  // 0x40-0xFC
#define REPLACEMENT U'\uFFFD'

static bool is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
static bool is_trail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
// Joins the two lead ranges into one run of rows: 0x9F gives 30, 0xE0 gives 31 and 0xFC gives 59,
// the last row. The byte must have passed is_lead, as other values index outside the table.
static int lead_index(unsigned char b) { return b <= 0x9F ? b - 0x81 : b - 0xE0 + 0x1F; }

static char32_t iconv_one(iconv_t cd, const unsigned char* bytes, size_t length) {
    char in[2];
    std::memcpy(in, bytes, length);
    wchar_t out = 0;
    char* in_p = in;
    char* out_p = reinterpret_cast<char*>(&out);
    size_t in_left = length;
    size_t out_left = sizeof out;
    // Puts the shared descriptor back in its initial state, so a pair that failed earlier cannot
    // affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The output holds a single wchar_t, so a conversion that needs more room fails and also ends
    // as U+FFFD.
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1) || in_left != 0) {
        return REPLACEMENT;
    }
    return static_cast<char32_t>(out);
}

struct DoubleByteTable {
    char32_t code[LEAD_COUNT][TRAIL_COUNT];
};

static const DoubleByteTable& double_byte_table() {
    static const std::unique_ptr<DoubleByteTable> table = [] {
        auto t = std::make_unique<DoubleByteTable>();
        iconv_t cd = iconv_open("WCHAR_T", "CP932");
        for (int lead = 0; lead < LEAD_COUNT; ++lead) {
            // The inverse of lead_index: row 30 is 0x9F and row 31 is 0xE0.
            unsigned char b0 = static_cast<unsigned char>(lead < 0x1F ? 0x81 + lead : 0xE0 + lead - 0x1F);
            for (int trail = 0; trail < TRAIL_COUNT; ++trail) {
                unsigned char bytes[2] = {b0, static_cast<unsigned char>(0x40 + trail)};
                // Column 63 is 0x7F, never a trail byte; it keeps a slot so that trail - 0x40
                // works as the column. If iconv_open failed, every pair becomes U+FFFD while
                // single bytes still decode.
                t->code[lead][trail] = cd == reinterpret_cast<iconv_t>(-1) || !is_trail(bytes[1])
                                           ? REPLACEMENT
                                           : iconv_one(cd, bytes, 2);
            }
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        return t;
    }();
    return *table;
}

size_t cp932_next(const unsigned char* text, size_t length, char32_t* code_point, bool* full_width) {
    *full_width = false;
    // Only empty input returns 0, so a loop that runs while bytes remain always moves forward.
    if (length == 0) {
        *code_point = REPLACEMENT;
        return 0;
    }
    unsigned char b = text[0];
    if (b < 0x80) {
        *code_point = b;
        return 1;
    }
    // Half-width katakana keep their order in Unicode: 0xA1 gives U+FF61 and 0xDF gives U+FF9F.
    if (b >= 0xA1 && b <= 0xDF) {
        *code_point = 0xFF61 + (b - 0xA1);
        return 1;
    }
    // Also catches 0x80, 0xA0 and 0xFD-0xFF, which belong to no range. The length test must come
    // before text[1] is read.
    if (!is_lead(b) || length < 2 || !is_trail(text[1])) {
        *code_point = REPLACEMENT;
        return 1;
    }
    *code_point = double_byte_table().code[lead_index(b)][text[1] - 0x40];
    *full_width = true;
    // A well-formed pair without a mapping still takes both bytes and counts as full width, though
    // its code point is U+FFFD.
    return 2;
}

// Six bits go into each continuation byte, the rest into the first: U+3042 becomes E3 81 82.
static void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cp932_to_utf8(const char* text, size_t length) {
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (length > 0) {
        char32_t c;
        bool full_width;
        size_t used = cp932_next(p, length, &c, &full_width);
        append_utf8(out, c);
        p += used;
        length -= used;
    }
    return out;
}
