// The variable store against a table of files: what a load keeps, how defaults merge, and
// the file it writes back; files a load cannot read whole, which it never writes over; a
// table of values through set, save, load and get; then the setters and getters, saves
// that keep the file's mode and write a link's target, and saves that fail (a file size
// limit in a child process).
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "util/var_store.h"

namespace {

// One variable in printable form, so a whole store compares as a vector of strings. Reals carry
// the six decimals of %f: 0.0000001 appears here as 0.000000, and its kept precision shows only in
// the text of the written file.
struct Expected {
    std::string name;
    int32_t type;
    std::string value;  // as the file writes it
};

// The store's variables in list order, their values printed as the file prints them.
std::vector<Expected> listed() {
    // The walk follows the list, so tests that compare the result also check order. Integers and
    // reals are read through v->value without a check, so each must already hold a value.
    std::vector<Expected> all;
    for (const Variable* v = var_store().first; v; v = v->next) {
        // 64 bytes hold the longest %f output of a float: FLT_MAX takes 39 digits, a point and six
        // decimals, 47 characters with a sign.
        char value[64];
        if (v->type == VAR_INT) std::snprintf(value, sizeof value, "%d", *static_cast<const int32_t*>(v->value));
        if (v->type == VAR_REAL) std::snprintf(value, sizeof value, "%f", *static_cast<const float*>(v->value));
        // For a text the buffer was never filled, so the stored string is taken instead. Either
        // way the characters are copied, and the list stays valid after the store is released.
        all.push_back({v->name, v->type, v->type == VAR_TEXT ? static_cast<const char*>(v->value) : value});
    }
    return all;
}

// GoogleTest finds this overload by argument lookup and uses it to show both lists when a
// comparison fails.
void PrintTo(const Expected& e, std::ostream* os) { *os << e.name << "/" << e.type << "/" << e.value; }
bool operator==(const Expected& a, const Expected& b) {
    return a.name == b.name && a.type == b.type && a.value == b.value;
}

// A VarDefault points at its value, so the defaults in the table need objects that live as long as
// the table does.
const int32_t ZERO = 0;
const float HALF = 0.5f;

struct FileCase {
    const char* label;
    // False leaves the file uncreated, which is a different case from an existing file with no
    // content.
    bool exists;
    std::string file;
    std::vector<VarDefault> defaults;
    std::vector<Expected> vars;
    // The load itself produces this text; the test calls no save.
    std::string written;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.label; }

// Longer than the 4095 characters a token keeps. It must be defined above the table, whose strings
// are built from it during start-up in order of definition.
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
    {"tiny real keeps its value", true, "r 1 0.0000001", {}, {{"r", VAR_REAL, "0.000000"}},
     "r\t1\t1.00000001e-07\n"},
    {"real that is not finite is dropped", true, "a 1 nan\nb 1 inf\nc 1 1e60\nd 0 1\n", {},
     {{"d", VAR_INT, "1"}}, "d\t0\t1\n"},
    {"long name and text are cut to 4095 characters", true,
     LONG_NAME + " 0 4\nt 2 " + LONG_NAME + "\nnext 0 9\n", {},
     {{std::string(4095, 'n'), VAR_INT, "4"}, {"t", VAR_TEXT, std::string(4095, 'n')}, {"next", VAR_INT, "9"}},
     std::string(4095, 'n') + "\t0\t4\nt\t2\t" + std::string(4095, 'n') + "\nnext\t0\t9\n"},
    {"empty file", true, "", {}, {}, ""},
    {"text mode: CR LF line ends, a Ctrl-Z as the last byte", true, "t\t2\tabc\r\na\t0\t5\r\n\x1a", {},
     {{"t", VAR_TEXT, "abc"}, {"a", VAR_INT, "5"}}, "t\t2\tabc\na\t0\t5\n"},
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
    // The result is 1 even when the file did not exist: the load then takes the defaults and
    // writes them out.
    EXPECT_EQ(var_store_load(path.c_str(), c.defaults.data(), static_cast<int>(c.defaults.size())), 1);
    EXPECT_EQ(listed(), c.vars);
    EXPECT_EQ(test::read_file(path), c.written);

    // What was written reads back the same, apart from reals rounded to six decimals.
    var_store_release();
    // No defaults are passed this time, so whatever appears must have come from the written file.
    // Equal text afterwards shows that the written form is stable under another load.
    EXPECT_EQ(var_store_load(path.c_str(), nullptr, 0), 1);
    EXPECT_EQ(test::read_file(path), c.written);
}

INSTANTIATE_TEST_SUITE_P(Files, VarStoreFiles, ::testing::ValuesIn(FILE_CASES),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the spaces and punctuation of a label become underscores.
                             // Labels must still differ after that, since duplicate test names are
                             // rejected.
                             for (const char* p = info.param.label; *p; ++p) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // char values.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// One value through set, save, release, load and get, between two neighbours: an accepted
// value reads back bit for bit and leaves its neighbours alone; a refused one is reported,
// stored nowhere, and changes nothing already stored under the name.
struct ValueCase {
    // Used unchanged as the test name, so it may hold only letters, digits and underscores.
    const char* label;
    std::string name;
    int32_t type;
    // Of integer, real and text, only the member selected by type is set and compared.
    int32_t integer;
    float real;
    std::string text;
    bool accepted;
    // False when the name itself is refused. The variable then never exists, so the test skips the
    // "old" value and expects one variable fewer.
    bool name_ok = true;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.label; }

ValueCase int_case(const char* label, int32_t v) { return {label, "value", VAR_INT, v, 0, "", true}; }
ValueCase real_case(const char* label, float v, bool accepted = true) {
    return {label, "value", VAR_REAL, 0, v, "", accepted};
}
ValueCase text_case(const char* label, std::string text, bool accepted) {
    return {label, "value", VAR_TEXT, 0, 0, std::move(text), accepted};
}
// The value 7 is a valid integer, so a refusal can only be due to the name.
ValueCase name_case(const char* label, std::string name) {
    return {label, std::move(name), VAR_INT, 7, 0, "", false, false};
}

// The refused texts would not survive as one token in the file: white space splits them, Ctrl-Z
// ends the file, an empty text leaves no token, and 4096 characters are one more than a load
// keeps. Among the reals, 1e-40 lies below the smallest normal float, and 0.123456789f needs more
// digits than six decimals give.
const ValueCase VALUE_CASES[] = {
    int_case("int_min", INT32_MIN),
    int_case("int_max", INT32_MAX),
    real_case("half", 0.5f),
    real_case("tiny", 0.0000001f),
    real_case("tiny_negative", -0.0000001f),
    real_case("negative_zero", -0.0f),
    real_case("eight_digits", 0.123456789f),
    real_case("largest", FLT_MAX),
    real_case("subnormal", 1e-40f),
    real_case("infinity", INFINITY, false),
    real_case("not_a_number", NAN, false),
    text_case("one_token", "abc", true),
    text_case("digits", "-12.5e3", true),
    text_case("shift_jis", "\x82\xA0\x82\xA2", true),
    text_case("longest", std::string(4095, 't'), true),
    text_case("too_long", std::string(4096, 't'), false),
    text_case("empty", "", false),
    text_case("two_words", "two words", false),
    text_case("tab", "a\tb", false),
    text_case("line_end", "a\nb", false),
    text_case("carriage_return", "a\r", false),
    text_case("vertical_tab_and_form_feed", "\v\f", false),
    text_case("ctrl_z", "a\x1A", false),
    name_case("name_with_space", "my name"),
    name_case("empty_name", ""),
    name_case("name_too_long", std::string(4096, 'n')),
    name_case("name_with_ctrl_z", "n\x1A"),
};

// Brings the setters to one result: the integer and real setters return 1 or 0, while the text
// setter returns the stored text or null.
int set_case(const ValueCase& c) {
    if (c.type == VAR_INT) return var_set_int(c.name.c_str(), c.integer);
    if (c.type == VAR_REAL) return var_set_real(c.name.c_str(), c.real);
    return var_set_text(c.name.c_str(), c.text.c_str()) != nullptr ? 1 : 0;
}

class VarStoreValues : public ::testing::TestWithParam<ValueCase> {
protected:
    void TearDown() override { var_store_release(); }
    test::TempDir dir_;
};

TEST_P(VarStoreValues, ReadBackAfterSaveAndLoad) {
    const ValueCase& c = GetParam();
    std::string path = dir_.file("vars.txt");
    // The file does not exist yet. This load is here to give the store its path, without which the
    // save below would report 0.
    ASSERT_EQ(var_store_load(path.c_str(), nullptr, 0), 1);
    var_set_int("before", 1);
    if (c.name_ok) {
        // Gives a refused set something it could damage, and makes an accepted integer or real
        // replace a variable of another type.
        ASSERT_NE(var_set_text(c.name.c_str(), "old"), nullptr);
    }
    EXPECT_EQ(set_case(c), c.accepted ? 1 : 0);
    // Stored behind the tested value, so a value written as too many or too few tokens would upset
    // the reading of this one.
    var_set_text("after", "last");
    ASSERT_EQ(var_store_save(), 1);
    std::string written = test::read_file(path);
    // Emptying the store first makes the checks below depend on the file alone, not on values
    // still in memory.
    var_store_release();
    ASSERT_EQ(var_store_load(path.c_str(), nullptr, 0), 1);
    EXPECT_EQ(test::read_file(path), written);  // a load writes back what it read

    int32_t before = 0;
    EXPECT_EQ(var_get_int("before", &before), 1);
    EXPECT_STREQ(var_get_text("after"), "last");
    int count = 0;
    for (const Variable* v = var_store().first; v; v = v->next) ++count;
    // Three are "before", the tested name and "after"; a refused name must not leave a variable
    // behind, which makes two.
    EXPECT_EQ(count, c.name_ok ? 3 : 2) << written;
    if (!c.name_ok) return;
    const Variable* v = var_find(c.name.c_str());
    ASSERT_NE(v, nullptr) << written;
    if (!c.accepted) {
        EXPECT_STREQ(var_get_text(c.name.c_str()), "old");  // the refused set changed nothing
        return;
    }
    // Must stop the test on a mismatch, because the casts below read the value as the expected
    // type.
    ASSERT_EQ(v->type, c.type);
    if (c.type == VAR_INT) {
        EXPECT_EQ(*static_cast<const int32_t*>(v->value), c.integer);
    } else if (c.type == VAR_REAL) {
        // Compares bits because == treats -0.0 and 0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(v->value, &c.real, sizeof c.real), 0)
            << *static_cast<const float*>(v->value) << " written as " << written;
    } else {
        EXPECT_EQ(static_cast<const char*>(v->value), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, VarStoreValues, ::testing::ValuesIn(VALUE_CASES),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.label; });

// Runs without any load: setters and getters work on the store in memory and need no path.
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
    // A null destination is allowed when the name is absent.
    EXPECT_EQ(var_get_int("absent", nullptr), 0);

    var_set_text("label", "a much longer text than the next one");
    // The shorter text must end where it ends, with no remainder of the longer one behind it.
    const char* stored = var_set_text("label", "short");
    EXPECT_STREQ(stored, "short");
    EXPECT_STREQ(var_get_text("label"), "short");

    var_set_int("level", 3);
    // Setting another type under an existing name replaces the variable's type along with its
    // value, so the integer getter stops finding it.
    var_set_text("level", "three");
    EXPECT_EQ(var_get_int("level", &i), 0);
    EXPECT_STREQ(var_get_text("level"), "three");

    // var_add makes a variable with no value yet: no getter reports one, and a save skips it.
    Variable* added = var_add("empty");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->type, VAR_INT);
    EXPECT_EQ(var_get_int("empty", &i), 0);
    // Unlike the getters, var_find returns a variable that has no value yet.
    EXPECT_EQ(var_find("empty"), added);
    var_store_release();
    EXPECT_EQ(var_store().first, nullptr);
    EXPECT_EQ(var_store().path, nullptr);
}

TEST(VarStore, ReloadFromTheRememberedPath) {
    test::TempDir dir;
    std::string path = dir.file("vars.txt");
    test::write_file(path, "a 0 4\n");
    ASSERT_EQ(var_store_load(path.c_str(), nullptr, 0), 1);
    var_store_release();
    ASSERT_EQ(var_store_load(path.c_str(), nullptr, 0), 1);
    // The remembered copy is both the given path and the one replaced.
    EXPECT_EQ(var_store_load(var_store().path, nullptr, 0), 1);
    EXPECT_STREQ(var_store().path, path.c_str());
    int32_t a = 0;
    EXPECT_EQ(var_get_int("a", &a), 1);
    EXPECT_EQ(a, 4);
    var_store_release();
}

TEST(VarStore, FailedSavesReportZero) {
    // Holds only if the tests that ran earlier in this process released the store, which also
    // clears its path.
    EXPECT_EQ(var_store_save(), 0);  // no path yet
    test::TempDir dir;
    // The folder "missing" is not created, so the file can be neither read nor written.
    std::string unreachable = dir.file("missing/vars.txt");
    const int32_t one = 1;
    VarDefault d = {"x", VAR_INT, &one};
    EXPECT_EQ(var_store_load(unreachable.c_str(), &d, 1), 0);  // cannot open for writing
    int32_t x = 0;
    // The failed write does not undo the merge: the default is in memory although the load
    // reported 0.
    EXPECT_EQ(var_get_int("x", &x), 1);
    EXPECT_EQ(x, 1);
    var_store_release();

    // A folder in the file's place is never replaced.
    std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(var_store_load(folder.c_str(), &d, 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(test::file_exists(folder + ".new"));
    var_store_release();
}

// A save and a load in a child process under a file size limit (as with `ulimit -f`), the
// signal of the limit ignored, so every write past it fails as on a full disk: both report
// 0, and the last good file stays whole with nothing left beside it.
TEST(VarStore, SaveAndLoadPastAFileSizeLimitKeepTheLastGoodFile) {
    test::TempDir dir;
    std::string path = dir.file("vars.txt");
    const std::string good = "score\t0\t12345\nname\t2\tsomebody\nratio\t1\t0.250000\n";
    // With 0 not even the first byte can be written. With 16 the first line, "score", 0 and 99999
    // with tabs and line end, takes 14 bytes and fits, so the write breaks off inside the second
    // line.
    for (rlim_t limit : {rlim_t{0}, rlim_t{16}}) {
        test::write_file(path, good);
        ASSERT_EQ(var_store_load(path.c_str(), nullptr, 0), 1);
        ASSERT_EQ(test::read_file(path), good);
        // Changed before the fork, so the child inherits values that differ from the file, and a
        // save that got through would show.
        var_set_int("score", 99999);
        var_set_text("more", std::string(100, 'm').c_str());
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal ends the process; ignored, the write returns an error that
            // the store can report.
            signal(SIGXFSZ, SIG_IGN);
            rlimit fsize = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &fsize);
            int saved = var_store_save();
            var_store_release();
            // Reading is not limited, so the good file loads; it is the write back that fails and
            // makes the result 0.
            int loaded = var_store_load(path.c_str(), nullptr, 0);
            // Passes both results in the exit status: 1 means the load claimed success, 2 the
            // save, 3 both. _exit also skips destructors and exit handlers, so the child does not
            // clean up the directory or the test run that belong to the parent.
            _exit(saved * 2 + loaded);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit status to examine, so that is ruled out first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "limit " << limit << ": save*2 + load";
        EXPECT_EQ(test::read_file(path), good) << "limit " << limit;
        EXPECT_FALSE(test::file_exists(path + ".new")) << "limit " << limit;
        // The child released only its own copy of the store; the parent's still holds the changed
        // values and must be emptied before the next limit.
        var_store_release();
    }
}

// Files that exist but cannot be read whole: one whose Ctrl-Z before the end stops text
// mode, one the loading process may not open (mode 0200, or as another user when the test
// runs as root, who may open anything), one whose read fails (a link to /proc/self/mem,
// whose first page is not mapped), a link to itself. The load is run in a child process,
// which reports what the store holds; the file stays as it was, nothing is left beside it,
// and the result is 0.
TEST(VarStore, FilesThatCannotBeReadWholeAreNeverWrittenOver) {
    struct Case {
        const char* label;
        std::string file;     // its contents, or
        std::string link_to;  // where the link in its place leads
        bool unreadable;
        std::vector<Expected> vars;
    };
    const std::string rest = "c\t0\t3\nd\t2\tkept\n";
    const Case cases[] = {
        {"Ctrl-Z before the end", "a\t0\t1\nb\t0\t2\x1a\n" + rest, "", false,
         {{"a", VAR_INT, "1"}, {"b", VAR_INT, "2"}, {"x", VAR_INT, "7"}}},
        {"cannot be opened", "a\t0\t1\n" + rest, "", true, {{"x", VAR_INT, "7"}}},
        {"read error", "", "/proc/self/mem", false, {{"x", VAR_INT, "7"}}},
        {"link to itself", "", "vars.txt", false, {{"x", VAR_INT, "7"}}},
    };
    constexpr uid_t NOBODY = 65534;
    const int32_t seven = 7;
    const VarDefault d = {"x", VAR_INT, &seven};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        const std::string path = dir.file("vars.txt");
        if (!c.link_to.empty()) {
            ASSERT_EQ(symlink(c.link_to.c_str(), path.c_str()), 0);
        } else {
            test::write_file(path, c.file);
        }
        const bool as_nobody = c.unreadable && geteuid() == 0;
        if (c.unreadable) {
            ASSERT_EQ(chmod(path.c_str(), as_nobody ? 0600 : 0200), 0);
        }
        if (as_nobody) {
            ASSERT_EQ(chown(dir.path().c_str(), NOBODY, NOBODY), 0);  // its folder is nobody's
        }
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (as_nobody && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) _exit(2);
            const int loaded = var_store_load(path.c_str(), &d, 1);
            _exit(loaded == 0 && listed() == c.vars ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the load's result or variables";
        if (!c.link_to.empty()) {
            EXPECT_EQ(std::filesystem::read_symlink(path), c.link_to);
        } else {
            EXPECT_EQ(test::read_file(path), c.file);
        }
        EXPECT_FALSE(test::file_exists(path + ".new"));
    }
}

// A save keeps the file's mode, and writes a link's target (through a chain of a relative
// and an absolute link, and through a link whose target is not there yet), the links
// staying as they were and every temporary file made in the target's folder and gone.
TEST(VarStore, SaveKeepsTheModeAndWritesALinksTarget) {
    for (mode_t mode : {mode_t{0600}, mode_t{0751}}) {
        test::TempDir dir;
        const std::string path = dir.file("vars.txt");
        test::write_file(path, "a\t0\t1\n");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(var_store_load(path.c_str(), nullptr, 0), 1);
        var_set_int("a", 2);
        EXPECT_EQ(var_store_save(), 1);
        var_store_release();
        EXPECT_EQ(test::read_file(path), "a\t0\t2\n");
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    }

    test::TempDir links, middle, targets;
    const std::string real = targets.file("real.txt");
    test::write_file(real, "a\t0\t1\n");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink(real.c_str(), middle.file("second").c_str()), 0);
    const std::string relative = std::filesystem::relative(middle.file("second"), links.path()).string();
    struct Case {
        const char* label;
        std::string link_to;
        std::string target;
    } cases[] = {
        {"chain of links", relative, real},
        {"link to a file not there yet", targets.file("new.txt"), targets.file("new.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string link = links.file("vars.txt");
        std::filesystem::remove(link);
        ASSERT_EQ(symlink(c.link_to.c_str(), link.c_str()), 0);
        const int32_t two = 2;
        const VarDefault d = {"b", VAR_INT, &two};
        EXPECT_EQ(var_store_load(link.c_str(), &d, 1), 1);
        var_store_release();
        EXPECT_EQ(std::filesystem::read_symlink(link), c.link_to);
        EXPECT_EQ(std::filesystem::read_symlink(middle.file("second")), real);
        EXPECT_EQ(test::read_file(c.target), c.target == real ? "a\t0\t1\nb\t0\t2\n" : "b\t0\t2\n");
        std::vector<std::string> names;
        for (const auto* folder : {&links, &middle, &targets}) {
            for (const auto& e : std::filesystem::directory_iterator(folder->path())) names.push_back(e.path().filename());
        }
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            c.target == real ? std::vector<std::string>{"real.txt", "second", "vars.txt"}
                             : std::vector<std::string>{"new.txt", "real.txt", "second", "vars.txt"};
        EXPECT_EQ(names, expected) << "a temporary file left, or a link replaced";
    }
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
