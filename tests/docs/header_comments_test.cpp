// The reference is the headers a program of one's own includes: the build tree is
// installed into a fresh prefix, and every header under include/pakro/ must open with a
// comment saying what its module offers. Outside platform/ (the Windows API's shape, which
// needs only its opening) every function must have a comment by the headers' convention
// (tests/docs/header_scan.h): on the line above it, after its code, or above its group.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/docs/header_scan.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

struct ScanCase {
    const char* header;
    std::vector<std::pair<std::string, bool>> functions;  // name, commented
};

std::string describe(const std::vector<docs::HeaderFunction>& functions) {
    std::string out;
    for (const docs::HeaderFunction& f : functions) {
        out += f.name + (f.commented ? " (commented) " : " (bare) ");
    }
    return out;
}

TEST(HeaderScan, TellsCommentedFunctionsFromBareOnes) {
    const ScanCase cases[] = {
        {"// above\nint a();\nint b();  // trailing\n\nint c();\n", {{"a", true}, {"b", true}, {"c", false}}},
        // A comment above covers the run of declarations under it, up to a blank line or
        // another declaration; a trailing comment covers its own declaration only.
        {"// group\nvoid a();\nvoid b(int x,\n       int y);\n\nvoid c();\n", {{"a", true}, {"b", true}, {"c", false}}},
        {"void a();  // own\nvoid b();\n", {{"a", true}, {"b", false}}},
        {"// the type\nstruct S {\n    int f();\n};\nint g();\n", {{"g", false}}},
        {"/* block\n   comment */\n[[noreturn]] void fatal(const char* text);\n", {{"fatal", true}}},
        {"inline int twice(int v) {\n    return v * 2;\n}\n// lookups\ninline float s(float r) { return r; }\n",
         {{"twice", false}, {"s", true}}},
        // Types, aliases, variables, assertions and directives declare no operation.
        {"#define F(x) (x)\nusing Fn = int (*)(int);\nconstexpr float K = float(2.0);\n"
         "static_assert(sizeof(int) == 4, \"int\");\nextern void (*hook)(int);\nstruct alignas(8) T {};\n"
         "enum E : int { A };\nint v{3};\n",
         {}},
        // A directive between a comment and a declaration breaks the link.
        {"// about the macro\n#define N 3\nint n();\n", {{"n", false}}},
        {"namespace ns {\n// inside\nint f();\nint g(); }\nint h();\n", {{"f", true}, {"g", true}, {"h", false}}},
    };
    for (const ScanCase& c : cases) {
        const std::vector<docs::HeaderFunction> found = docs::header_functions(c.header);
        bool same = found.size() == c.functions.size();
        for (size_t i = 0; same && i < found.size(); ++i) {
            same = found[i].name == c.functions[i].first && found[i].commented == c.functions[i].second;
        }
        EXPECT_TRUE(same) << "in:\n" << c.header << "\nfound: " << describe(found);
    }
    EXPECT_TRUE(docs::header_opens_with_comment("\n// the module\n#pragma once\n"));
    EXPECT_FALSE(docs::header_opens_with_comment("#pragma once\n// late\n"));
}

TEST(PublicHeaders, OpenWithTheirModuleAndCommentEveryOperation) {
    test::TempDir prefix;
    const test::ProcessResult install =
        test::run_process({PAKRO_CMAKE_COMMAND, "--install", PAKRO_BINARY_DIR, "--prefix", prefix.path()}, {});
    // The install lays out the whole build, which `make test` builds before the tests run.
    ASSERT_EQ(install.exit_code, 0) << install.out << install.err;

    const fs::path root = prefix.file("include/pakro");
    std::vector<std::string> problems;
    int headers = 0, functions = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
        ++headers;
        const std::string name = fs::relative(entry.path(), root).generic_string();
        const std::string text = test::read_file(entry.path().string());
        if (!docs::header_opens_with_comment(text)) problems.push_back(name + ": no opening comment");
        if (name.rfind("platform/", 0) == 0) continue;
        for (const docs::HeaderFunction& f : docs::header_functions(text)) {
            ++functions;
            if (!f.commented) problems.push_back(name + ":" + std::to_string(f.line) + ": " + f.name);
        }
    }
    // The install must have laid out the framework's headers at all.
    EXPECT_GE(headers, 25);
    EXPECT_GE(functions, 200);
    std::string list;
    for (const std::string& p : problems) list += "  " + p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " without a comment:\n" << list;
}

}  // namespace
