// Shift-JIS from UTF-8, as a program's own texts take it: whole texts, what has no code,
// and a buffer that is too small.
#include <string>

#include <gtest/gtest.h>

#include "render/sjis.h"

namespace {

TEST(Sjis, TextsFromUtf8) {
    struct Case {
        const char* utf8;
        const char* sjis;
    };
    const Case cases[] = {
        {"", ""},
        {"hello, 1+1=2", "hello, 1+1=2"},
        {"ぬぽかるみー", "\x82\xCA\x82\xDB\x82\xA9\x82\xE9\x82\xDD\x81\x5B"},
        {"ｱｲ漢字", "\xB1\xB2\x8A\xBF\x8E\x9A"},
        {"a😀€b", "a???b"},  // no codes: an emoji's two UTF-16 units, the euro sign
        {"x\xFFy", "x?y"},    // invalid UTF-8
    };
    for (const Case& c : cases) {
        char out[64];
        ASSERT_EQ(sjis_from_utf8(c.utf8, out, sizeof out), 1) << c.utf8;
        EXPECT_EQ(std::string(out), c.sjis) << c.utf8;
    }
}

TEST(Sjis, ATextThatDoesNotFitLeavesTheBufferEmpty) {
    char out[5] = "xxxx";
    EXPECT_EQ(sjis_from_utf8("ぬぽか", out, 5), 0);  // six bytes and the NUL
    EXPECT_STREQ(out, "");
    EXPECT_EQ(sjis_from_utf8("ぬぽ", out, 5), 1);  // exactly fits
    EXPECT_STREQ(out, "\x82\xCA\x82\xDB");
    EXPECT_EQ(sjis_from_utf8("x", out, 0), 0);
}

}  // namespace
