// The settings reader on small files: one table of file contents and the lookups they give;
// and the warnings of settings that were most likely meant otherwise, read as they always are.
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/settings_check.h"
#include "tests/support/support.h"

namespace {

// Writes small settings files, loads them with settings_load and compares what the lookups and
// settings_check then report. The loaded entries are one table shared by the whole process: a load
// replaces it, and settings_get_int, settings_get_text and settings_check read whatever the latest
// load left. So each case must load its own file before it asks anything, and a test that leaves
// entries behind would show them to the next one.
struct Lookup {
    const char* key;
    int found;
    int32_t value;
};

// The contents are a std::string and not a C string because one case has a NUL in the middle of
// its file.
struct SettingsCase {
    const char* name;
    std::string contents;
    std::vector<Lookup> lookups;
};

// Joins pieces by appending (GCC 12 misreports "literal" + string at -O3).
std::string cat(std::initializer_list<std::string> pieces) {
    std::string out;
    for (const std::string& p : pieces) out.append(p);
    return out;
}

// For a count of 2 this gives "K0 0" and "K1 1", each on its own line; the value equals the key's
// number, so a lookup shows which pair answered.
std::string pairs(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += cat({"K", std::to_string(i), " ", std::to_string(i), "\n"});
    return out;
}

// The table below keeps a pointer to this text, so it must be defined before the table and live as
// long.
const std::string key126(126, 'k');

// A number is built as value * 10 + (byte - '0') for every byte, digit or not. '#' is 35 and '0'
// is 48, so '#' counts as -13 and "#640" gives -13000 + 640 = -12360. The sum wraps at 32 bits:
// 4294967297 is 2^32 + 1 and reads as 1. The length cases come in neighbours: a key of 126
// characters is stored, while one of 127 ends the reading, so the pairs after it are lost too.
const SettingsCase cases[] = {
    {"one line", "WIDTH 640 HEIGHT 480", {{"WIDTH", 1, 640}, {"HEIGHT", 1, 480}}},
    {"value on a later line", "WIDTH\n\n  1024\r\nHEIGHT\t768", {{"WIDTH", 1, 1024}, {"HEIGHT", 1, 768}}},
    {"comment line", "WIDTH 1024\n# a remark WIDTH 2\nHEIGHT 768\n", {{"WIDTH", 1, 1024}, {"HEIGHT", 1, 768}}},
    {"comment token ending its line", "#\nWIDTH 3\n#x\r\nHEIGHT 4", {{"WIDTH", 1, 3}, {"HEIGHT", 1, 4}}},
    {"comment glued to a key", "#WIDTH 640\nHEIGHT 480", {{"WIDTH", 0, 0}, {"HEIGHT", 1, 480}}},
    {"comment ends at CR", "#x WIDTH 1\rWIDTH 5", {{"WIDTH", 1, 5}}},
    {"comment ends at NUL", std::string("#x WIDTH 1\0WIDTH 6", 18), {{"WIDTH", 1, 6}}},
    {"Ctrl-Z ends the file in text mode", "#x WIDTH 1\x1aWIDTH 7", {{"WIDTH", 0, 0}}},
    {"Ctrl-Z after the last value", "FULLSCREEN 0\x1a", {{"FULLSCREEN", 1, 0}}},
    {"comment ends at 0xFF", "#x WIDTH 1\xffWIDTH 8", {{"WIDTH", 1, 8}}},
    {"comment to the end of the file", "WIDTH 9 # HEIGHT 1", {{"WIDTH", 1, 9}, {"HEIGHT", 0, 0}}},
    {"value may start with #", "WIDTH #640", {{"WIDTH", 1, -13 * 1000 + 640}}},
    {"minus enters as -3", "WIDTH -5", {{"WIDTH", 1, -3 * 10 + 5}}},
    {"value 0 is a value", "WIDTH 0", {{"WIDTH", 1, 0}}},
    {"first pair wins", "WIDTH 1 WIDTH 2", {{"WIDTH", 1, 1}}},
    {"keys are case-sensitive", "width 640", {{"WIDTH", 0, 0}, {"width", 1, 640}}},
    {"digits wrap in 32 bits", "WIDTH 4294967297", {{"WIDTH", 1, 1}}},
    {"sixteen pairs are read", pairs(16), {{"K0", 1, 0}, {"K15", 1, 15}}},
    {"pairs after the sixteenth are not", pairs(17), {{"K15", 1, 15}, {"K16", 0, 0}}},
    {"key of 126 is stored", cat({std::string(126, 'k'), " 3 WIDTH 4"}), {{key126.c_str(), 1, 3}, {"WIDTH", 1, 4}}},
    {"key of 127 ends the reading", cat({"WIDTH 1 ", std::string(127, 'k'), " 3 HEIGHT 4"}), {{"WIDTH", 1, 1}, {"HEIGHT", 0, 0}}},
    {"value of 127 ends the reading", cat({"WIDTH 1 HEIGHT ", std::string(127, '1'), " FULLSCREEN 1"}),
     {{"WIDTH", 1, 1}, {"HEIGHT", 0, 0}, {"FULLSCREEN", 0, 0}}},
    {"long comment token is a comment", cat({"#", std::string(500, 'c'), "\nWIDTH 2"}), {{"WIDTH", 1, 2}}},
    {"token of 1024 ends the reading", cat({"WIDTH 1 #", std::string(1023, 'c'), "\nHEIGHT 2"}), {{"WIDTH", 1, 1}, {"HEIGHT", 0, 0}}},
    {"huge token never overflows", cat({"WIDTH 1 HEIGHT ", std::string(100000, '9')}), {{"WIDTH", 1, 1}, {"HEIGHT", 0, 0}}},
    {"last key without value does not count", "WIDTH 1 HEIGHT", {{"WIDTH", 1, 1}, {"HEIGHT", 0, 0}}},
    {"empty file", "", {{"WIDTH", 0, 0}}},
};

TEST(Settings, FilesGiveTheirEntries) {
    test::TempDir dir;
    for (const SettingsCase& c : cases) {
        // The same file is overwritten for each case, so an entry that outlived its load would
        // turn up in a case that expects the key to be missing.
        test::write_file(dir.file("KESTOR.TXT"), c.contents);
        settings_load(dir.file("KESTOR.TXT").c_str());
        for (const Lookup& l : c.lookups) {
            // A start value that no case expects: a missing key must give 0, which shows that
            // settings_get_int writes the value on a miss as well.
            int32_t value = 12345;
            EXPECT_EQ(settings_get_int(l.key, &value), l.found) << c.name << ": " << l.key;
            EXPECT_EQ(value, l.value) << c.name << ": " << l.key;
            EXPECT_EQ(settings_get_text(l.key) != nullptr, l.found == 1) << c.name << ": " << l.key;
        }
    }
}

TEST(Settings, MissingFileEmptiesTheTableAndTextIsReturnedAsStored) {
    test::TempDir dir;
    test::write_file(dir.file("a.txt"), "NAME #value WIDTH 800");
    settings_load(dir.file("a.txt").c_str());
    ASSERT_NE(settings_get_text("NAME"), nullptr);
    EXPECT_STREQ(settings_get_text("NAME"), "#value");
    // A file that cannot be found is still a load: the entries of a.txt must be gone afterwards.
    settings_load(dir.file("missing.txt").c_str());
    int32_t value = 1;
    EXPECT_EQ(settings_get_int("WIDTH", &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(settings_get_text("NAME"), nullptr);
    settings_end();
}

// Each file gives exactly these warnings, and its values are read as before.
TEST(Settings, WarnsOfSizesThatAreNoPlainNumberOrNoDeviceMakesAndOfKeysInAnotherCase) {
    const std::string where = "pakro: KESTOR.TXT: ";
    // Warnings that end in a newline are the complete output; those without one are only its
    // beginning. In the last row WIDTHS and KEY stay without a warning: an unknown key is reported
    // only when it differs from a real one in case alone. 5451 for "abc" is 49 * 100 + 50 * 10 +
    // 51.
    struct {
        const char* contents;
        std::string warnings;
        int32_t width;  // as read: settings_get_int("WIDTH"), 800 when absent
    } cases[] = {
        {"WIDTH 1024\nHEIGHT 768\nFULLSCREEN 0\n", "", 1024},
        {"WIDTH abc\n", where + "WIDTH 'abc' is not a plain decimal number; it is read as 5451 (every byte "
                                 "taken as a digit)\n", 5451},
        {"WIDTH 1024x768\n", where + "WIDTH '1024x768' is not a plain decimal number; it is read as 10312768", 10312768},
        {"WIDTH -5\n", where + "WIDTH '-5' is not a plain decimal number", -25},
        {"WIDTH 0\n", where + "WIDTH 0 gives no window: a side is at least 1 pixel\n",
         0},
        {"HEIGHT 20000\n", where + "HEIGHT 20000 is more than the graphics device makes (at most 16384 pixels a side)\n", 800},
        {"WIDTH 16384\nHEIGHT 1\n", "", 16384},
        {"WIDTH 4294968096\n", where + "WIDTH 4294968096 is too large; it is read as 800\n", 800},
        {"width 1024\nFullScreen 1\n",
         where + "'width' is no key the program reads: keys are case-sensitive (did you mean 'WIDTH'?)\n" + where +
             "'FullScreen' is no key the program reads: keys are case-sensitive (did you mean 'FULLSCREEN'?)\n",
         800},
        {"WIDTHS 5\nKEY value\n", "", 800},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        test::write_file(dir.file("KESTOR.TXT"), c.contents);
        settings_load(dir.file("KESTOR.TXT").c_str());
        ::testing::internal::CaptureStderr();
        // Gets only the name to print in its messages, not the path; what it checks is the table
        // loaded just before.
        settings_check("KESTOR.TXT");
        const std::string warnings = ::testing::internal::GetCapturedStderr();
        // The test for empty has to come first, as back() may not be called on an empty string.
        if (c.warnings.empty() || c.warnings.back() == '\n') {
            EXPECT_EQ(warnings, c.warnings) << c.contents;
        } else {
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the output begins with the expected text.
            EXPECT_EQ(warnings.rfind(c.warnings, 0), 0u) << c.contents << warnings;
        }
        int32_t width;
        // The default goes in after the call, because a miss has set width to 0.
        if (!settings_get_int("WIDTH", &width)) width = 800;
        EXPECT_EQ(width, c.width) << c.contents;
    }
    // Loading a file that does not exist empties the table, so the last case's entries do not
    // reach later tests.
    settings_load(dir.file("missing.txt").c_str());
}

}  // namespace
