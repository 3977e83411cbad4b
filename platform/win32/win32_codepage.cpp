// Code page 932 decoding. Single bytes are ASCII (0x00-0x7F) and half-width katakana
// (0xA1-0xDF); lead bytes 0x81-0x9F and 0xE0-0xFC take a trail byte 0x40-0x7E or
// 0x80-0xFC. The two-byte table is filled once from glibc's iconv "CP932" on first use;
// afterwards decoding is a table lookup. A lead byte without a valid trail byte takes one
// byte and decodes as U+FFFD, so the next byte is read on its own. Texts written to a stream
// go as UTF-8.
// Encoding inverts the decoding table. Where the page has two codes for one character (NEC
// row 13 beside JIS X 0208, and the NEC-selected IBM extensions at lead bytes 0xED-0xEE
// beside the IBM extensions at 0xFA-0xFC), the lower code is taken, except that 0xED-0xEE
// give way to the IBM extensions: the codes Windows encodes these characters to.
// MultiByteToWideChar (from UTF-8) and WideCharToMultiByte (to code page 932) are built on
// these, as documented for flags 0: invalid UTF-8 becomes U+FFFD, and a UTF-16 unit the
// page has no code for becomes the default character '?' (Windows may pick a look-alike
// for a few characters instead).
#include "platform/win32/win32_codepage.h"

#include <iconv.h>

#include <cstring>
#include <memory>

#include "platform/win32/win32.h"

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

struct EncodeTable {
    uint16_t code[0x10000];  // lead byte << 8 | trail byte, 0 for none
};

static const EncodeTable& encode_table() {
    static const std::unique_ptr<EncodeTable> table = [] {
        auto t = std::make_unique<EncodeTable>();
        const DoubleByteTable& decode = double_byte_table();
        for (int lead = 0; lead < LEAD_COUNT; ++lead) {
            const int b0 = lead < 0x1F ? 0x81 + lead : 0xE0 + lead - 0x1F;
            for (int trail = 0; trail < TRAIL_COUNT; ++trail) {
                const char32_t c = decode.code[lead][trail];
                if (c == REPLACEMENT || c >= 0x10000) continue;
                uint16_t& code = t->code[c];
                const int held_lead = code >> 8;
                if (code == 0 || ((held_lead == 0xED || held_lead == 0xEE) && b0 >= 0xFA)) {
                    code = static_cast<uint16_t>(b0 << 8 | (0x40 + trail));
                }
            }
        }
        return t;
    }();
    return *table;
}

size_t cp932_encode(char32_t c, unsigned char out[2]) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c >= 0xFF61 && c <= 0xFF9F) {
        out[0] = static_cast<unsigned char>(0xA1 + (c - 0xFF61));
        return 1;
    }
    if (c >= 0x10000) return 0;
    const uint16_t code = encode_table().code[c];
    if (code == 0) return 0;
    out[0] = static_cast<unsigned char>(code >> 8);
    out[1] = static_cast<unsigned char>(code & 0xFF);
    return 2;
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

// The code point at text[0] of a UTF-8 text and the bytes it takes; a byte that does not
// start a well-formed sequence (overlong, a surrogate, beyond U+10FFFF, cut short) takes
// one byte and gives U+FFFD.
static size_t utf8_next(const unsigned char* text, size_t length, char32_t* code_point) {
    const unsigned char b = text[0];
    *code_point = REPLACEMENT;
    if (b < 0x80) {
        *code_point = b;
        return 1;
    }
    size_t count;
    char32_t c;
    char32_t lowest;
    if (b >= 0xC2 && b <= 0xDF) {
        count = 2, c = b & 0x1F, lowest = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        count = 3, c = b & 0x0F, lowest = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        count = 4, c = b & 0x07, lowest = 0x10000;
    } else {
        return 1;
    }
    if (length < count) return 1;
    for (size_t i = 1; i < count; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 1;
        c = c << 6 | (text[i] & 0x3F);
    }
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 1;
    *code_point = c;
    return count;
}

// The text's length in units for a given length, -1 meaning up to and with its NUL.
template <typename Unit>
static size_t text_length(const Unit* text, int length) {
    if (length >= 0) return static_cast<size_t>(length);
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n + 1;
}

// Stores one output unit when there is room; counts it either way. False when out is full.
template <typename Unit>
static bool put(Unit* out, int out_size, int* written, Unit unit) {
    if (out_size > 0) {
        if (*written >= out_size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return false;
        }
        out[*written] = unit;
    }
    ++*written;
    return true;
}

// The checks both conversions share; false with the error set.
template <typename In, typename Out>
static bool arguments_valid(UINT code_page, UINT wanted, DWORD flags, const In* text, int length, const Out* out,
                            int out_size) {
    if (flags != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return false;
    }
    if (code_page != wanted || text == nullptr || length == 0 || length < -1 || out_size < 0 ||
        (out_size > 0 && out == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, LPWSTR out, int out_size) {
    if (!arguments_valid(code_page, CP_UTF8, flags, text, length, out, out_size)) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t left = text_length(text, length);
    int written = 0;
    while (left > 0) {
        char32_t c;
        const size_t used = utf8_next(p, left, &c);
        p += used;
        left -= used;
        if (c >= 0x10000) {
            c -= 0x10000;
            if (!put(out, out_size, &written, static_cast<WCHAR>(0xD800 + (c >> 10))) ||
                !put(out, out_size, &written, static_cast<WCHAR>(0xDC00 + (c & 0x3FF)))) {
                return 0;
            }
        } else if (!put(out, out_size, &written, static_cast<WCHAR>(c))) {
            return 0;
        }
    }
    return written;
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR text, int length, LPSTR out, int out_size,
                        LPCSTR default_char, BOOL* used_default) {
    if (!arguments_valid(code_page, 932u, flags, text, length, out, out_size)) return 0;
    const char fallback = default_char != nullptr ? default_char[0] : '?';
    if (used_default != nullptr) *used_default = FALSE;
    const size_t count = text_length(text, length);
    int written = 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned char code[2];
        const size_t n = cp932_encode(text[i], code);
        if (n == 0) {
            if (used_default != nullptr) *used_default = TRUE;
            if (!put(out, out_size, &written, fallback)) return 0;
            continue;
        }
        for (size_t k = 0; k < n; ++k) {
            if (!put(out, out_size, &written, static_cast<char>(code[k]))) return 0;
        }
    }
    return written;
}

int crt::fputs_text(const char* text, FILE* stream) {
    return std::fputs(cp932_to_utf8(text, std::strlen(text)).c_str(), stream);
}
