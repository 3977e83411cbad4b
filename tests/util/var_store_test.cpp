// The variable store against a table of files: what a load keeps, how defaults merge, and
// the file it writes back; then the setters and getters, and saves that fail.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "util/var_store.h"

namespace {

struct Expected {
    std::string name;
    int32_t type;
    std::string value;  // as the file writes it
};

// The store's variables in list order, their values printed as the file prints them.
std::vector<Expected> listed() {
    std::vector<Expected> all;
    for (const Variable* v = var_store().first; v; v = v->next) {
        char value[64];
        if (v->type == VAR_INT) std::snprintf(value, sizeof value, "%d", *static_cast<const int32_t*>(v->value));
        if (v->type == VAR_REAL) std::snprintf(value, sizeof value, "%f", *static_cast<const float*>(v->value));
        all.push_back({v->name, v->type, v->type == VAR_TEXT ? static_cast<const char*>(v->value) : value});
    }
    return all;
}

void PrintTo(const Expected& e, std::ostream* os) { *os << e.name << "/" << e.type << "/" << e.value; }
bool operator==(const Expected& a, const Expected& b) {
    return a.name == b.name && a.type == b.type && a.value == b.value;
}

const int32_t ZERO = 0;
const float HALF = 0.5f;

struct FileCase {
    const char* label;
    bool exists;
    std::string file;
    std::vector<VarDefault> defaults;
    std::vector<Expected> vars;
    std::string written;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.label; }

const std::string LONG_NAME(5000, 'n');

const FileCase FILE_CASES[] = {
    {"file value beats default", true, "count\t0\t5\n", {{"count", VAR_INT, &ZERO}},
     {{"count", VAR_INT, "5"}}, "count\t0\t5\n"},
    {"missing file takes defaults in order", false, "",
     {{"title", VAR_TEXT, "abc"}, {"ratio", VAR_REAL, &HALF}},
     {{"title", VAR_TEXT, "abc"}, {"ratio", VAR_REAL, "0.500000"}}, "title\t2\tabc\nratio\t1\t0.500000\n"},
    {"default of another type does not override", true, "mode 2 fast", {{"mode", VAR_INT, &ZERO}},
     {{"mode", VAR_TEXT, "fast"}}, "mode\t2\tfast\n"},
    {"tokens need no tabs or line ends", true, "a 0 -3 b 1 2.25 c 2 x", {},
     {{"a", VAR_INT, "-3"}, {"b", VAR_REAL, "2.250000"}, {"c", VAR_TEXT, "x"}},
     "a\t0\t-3\nb\t1\t2.250000\nc\t2\tx\n"},
    {"unknown type reads no value", true, "a 7 b 0 3\n", {}, {{"b", VAR_INT, "3"}}, "b\t0\t3\n"},
    {"type that is no number counts as 0 and stays unread", true, "a x 5\n", {},
     {{"a", VAR_INT, "0"}}, "a\t0\t0\n"},
    {"integer that is no number is 0 and becomes the next name", true, "a 0 b 0 4\n", {},
     {{"a", VAR_INT, "0"}, {"b", VAR_INT, "4"}}, "a\t0\t0\nb\t0\t4\n"},
    {"later line wins, first place kept", true, "a 0 1\nb 0 2\na 0 3\n", {},
     {{"a", VAR_INT, "3"}, {"b", VAR_INT, "2"}}, "a\t0\t3\nb\t0\t2\n"},
    {"half line at the end is ignored", true, "a 0 1\nb 2", {}, {{"a", VAR_INT, "1"}}, "a\t0\t1\n"},
    {"name alone at the end is ignored", true, "a 1 1.5\nb", {}, {{"a", VAR_REAL, "1.500000"}},
     "a\t1\t1.500000\n"},
    {"tiny real is written as 0.000000", true, "r 1 0.0000001", {}, {{"r", VAR_REAL, "0.000000"}},
     "r\t1\t0.000000\n"},
    {"long name and text are cut to 4095 characters", true,
     LONG_NAME + " 0 4\nt 2 " + LONG_NAME + "\nnext 0 9\n", {},
     {{std::string(4095, 'n'), VAR_INT, "4"}, {"t", VAR_TEXT, std::string(4095, 'n')}, {"next", VAR_INT, "9"}},
     std::string(4095, 'n') + "\t0\t4\nt\t2\t" + std::string(4095, 'n') + "\nnext\t0\t9\n"},
    {"empty file", true, "", {}, {}, ""},
};

class VarStoreFiles : public ::testing::TestWithParam<FileCase> {
protected:
    void TearDown() override { var_store_release(); }
    test::TempDir dir_;
};

TEST_P(VarStoreFiles, LoadMergesAndWritesBack) {
    const FileCase& c = GetParam();
    std::string path = dir_.file("vars.txt");
    if (c.exists) test::write_file(path, c.file);
    EXPECT_EQ(var_store_load(path.c_str(), c.defaults.data(), static_cast<int>(c.defaults.size())), 1);
    EXPECT_EQ(listed(), c.vars);
    EXPECT_EQ(test::read_file(path), c.written);

    // What was written reads back the same, apart from reals rounded to six decimals.
    var_store_release();
    EXPECT_EQ(var_store_load(path.c_str(), nullptr, 0), 1);
    EXPECT_EQ(test::read_file(path), c.written);
}

INSTANTIATE_TEST_SUITE_P(Files, VarStoreFiles, ::testing::ValuesIn(FILE_CASES),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(VarStore, SettersGettersAndTypes) {
    int32_t i = 42;
    float r = 1.0f;
    var_set_real("speed", 2.5f);
    EXPECT_EQ(var_get_int("speed", &i), 0);  // types are never converted
    EXPECT_EQ(i, 42);
    EXPECT_EQ(var_get_real("speed", &r), 1);
    EXPECT_EQ(r, 2.5f);
    EXPECT_EQ(var_get_text("speed"), nullptr);
    EXPECT_EQ(var_get_int("absent", &i), 0);
    EXPECT_EQ(var_get_int("absent", nullptr), 0);

    var_set_text("label", "a much longer text than the next one");
    const char* stored = var_set_text("label", "short");
    EXPECT_STREQ(stored, "short");
    EXPECT_STREQ(var_get_text("label"), "short");

    var_set_int("level", 3);
    var_set_text("level", "three");
    EXPECT_EQ(var_get_int("level", &i), 0);
    EXPECT_STREQ(var_get_text("level"), "three");

    // var_add makes a variable with no value yet: no getter reports one, and a save skips it.
    Variable* added = var_add("empty");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->type, VAR_INT);
    EXPECT_EQ(var_get_int("empty", &i), 0);
    EXPECT_EQ(var_find("empty"), added);
    var_store_release();
    EXPECT_EQ(var_store().first, nullptr);
    EXPECT_EQ(var_store().path, nullptr);
}

TEST(VarStore, FailedSavesReportZero) {
    EXPECT_EQ(var_store_save(), 0);  // no path yet
    test::TempDir dir;
    std::string unreachable = dir.file("missing/vars.txt");
    const int32_t one = 1;
    VarDefault d = {"x", VAR_INT, &one};
    EXPECT_EQ(var_store_load(unreachable.c_str(), &d, 1), 0);  // cannot open for writing
    int32_t x = 0;
    EXPECT_EQ(var_get_int("x", &x), 1);
    EXPECT_EQ(x, 1);
    var_store_release();
    // Opens, but the data cannot be written out.
    std::free(var_store().path);
    var_store().path = strdup("/dev/full");
    var_set_int("x", 1);
    EXPECT_EQ(var_store_save(), 0);
    var_store_release();
}

}  // namespace
