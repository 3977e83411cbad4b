// Texture names: the hash that finds them and the base names that loads give them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/texture_registry.h"

namespace {

// Checks the two functions that texture lookup by name rests on: name_hash against fixed values,
// and path_base_name against a table of paths and an overlong name. Both are called directly,
// without a device or a registry.
TEST(NameHash, ShiftsSixBitsPerCharacterThroughTheCrcPolynomial) {
    // Each character gives its low six bits, lowest first: 100001, 010001 and 110001 join to
    // 0x21471. Three characters fill 18 bits; six need 36 and overflow 32, so they are reduced.
    EXPECT_EQ(name_hash("abc"), 0x00021471u);     // no reduction yet
    EXPECT_EQ(name_hash("abcdef"), 0x77CC77E1u);  // reduced
    EXPECT_EQ(name_hash(""), 0u);
    EXPECT_EQ(name_hash(nullptr), 0u);
    // Bits 6 and 7 do not enter: 'a' (0x61) and '!' (0x21) hash alike.
    EXPECT_EQ(name_hash("xa"), name_hash("x!"));
    EXPECT_NE(name_hash("ab"), name_hash("ba"));
}

struct BaseNameCase {
    const char* path;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the path instead of the struct's
// raw bytes.
void PrintTo(const BaseNameCase& c, std::ostream* out) { *out << '"' << c.path << '"'; }

class BaseName : public ::testing::TestWithParam<BaseNameCase> {};

TEST_P(BaseName, StartsAfterTheLastBackslashAndStopsAtTheFirstDot) {
    char dest[TEXTURE_NAME_SIZE];
    // The fill makes a missing terminator show, above all where the expected name is empty.
    std::memset(dest, 'X', sizeof dest);
    path_base_name(dest, GetParam().path);
    EXPECT_STREQ(dest, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, BaseName,
                         ::testing::Values(BaseNameCase{"data\\sozai\\frame.01.png", "frame"},
                                           BaseNameCase{"picture.jpg", "picture"},
                                           BaseNameCase{"dir/x.png", "dir/x"},
                                           BaseNameCase{"", ""},
                                           BaseNameCase{"folder\\", ""},
                                           BaseNameCase{"a.b\\noext", "noext"},
                                           BaseNameCase{".hidden", ""}));

TEST(BaseName, LongNameIsCutToTheBufferAndNothingPastItIsWritten) {
    struct {
        char dest[TEXTURE_NAME_SIZE];
        char guard[16];
    } out;
    std::memset(&out, 'G', sizeof out);
    const std::string path = "dir\\" + std::string(400, 'n') + ".png";
    path_base_name(out.dest, path.c_str());
    EXPECT_EQ(std::string(out.dest), std::string(TEXTURE_NAME_SIZE - 1, 'n'));
    EXPECT_EQ(std::string(out.guard, sizeof out.guard), std::string(sizeof out.guard, 'G'));
}

}  // namespace
