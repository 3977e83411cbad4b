// The guide in docs/ stays true to the code: every C++ or CMake block names the file it is
// quoted from (```cpp examples/hello/hello.cpp) and appears there line for line, indented
// as a whole or not; and every relative link of the guide and of the README leads to a
// file that exists, and to a heading of it when it names one.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

// The text is split at each '\n' and the newline is dropped, so a final newline adds no empty last
// line: "a\nb\n" gives two lines. An empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An empty line counts as blank too, since the search then finds nothing.
bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// Whether the lines of `block` are consecutive lines of `file`, each after one common
// indentation (blank lines match blank lines).
bool quoted_in(const std::vector<std::string>& block, const std::vector<std::string>& file) {
    // The search below reads block[0], so an empty block is turned away first and counts as not
    // quoted.
    if (block.empty()) return false;
    // Adding on the left keeps the unsigned sizes from wrapping when the block is longer than the
    // file; the loop then never runs.
    for (size_t start = 0; start + block.size() <= file.size(); ++start) {
        const std::string& first = file[start];
        // The first line only has to end with block[0]; what stands before it is the candidate
        // indentation. With "    return x;" in the file and "return x;" in the block, indent is
        // four spaces, and every later non-blank line must carry the same four.
        if (first.size() < block[0].size() || first.compare(first.size() - block[0].size(), std::string::npos, block[0]) != 0) {
            continue;
        }
        const std::string indent = first.substr(0, first.size() - block[0].size());
        // A prefix holding anything but whitespace means block[0] matched only the tail of a
        // longer line.
        if (!blank(indent)) continue;
        bool all = true;
        for (size_t k = 0; all && k < block.size(); ++k) {
            all = blank(block[k]) ? blank(file[start + k]) : file[start + k] == indent + block[k];
        }
        if (all) return true;
    }
    return false;
}

// language and source are the first two words after the opening fence; lines holds the text
// between the fences without the fences themselves.
struct Block {
    std::string language, source;
    int line;  // of the opening fence
    std::vector<std::string> lines;
};

std::vector<Block> fenced_blocks(const std::vector<std::string>& lines) {
    std::vector<Block> blocks;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("```", 0) != 0) continue;
        Block block;
        // A fence with one word, or none, leaves source empty, which the quoting test reports for
        // cpp and cmake blocks.
        std::istringstream info(lines[i].substr(3));
        info >> block.language >> block.source;
        block.line = static_cast<int>(i) + 1;
        // i ends on the closing fence and the outer ++i steps past it, so that fence is not taken
        // for the start of another block. A block left open runs to the end of the file.
        for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) block.lines.push_back(lines[i]);
        blocks.push_back(block);
    }
    return blocks;
}

// The anchors GitHub gives a file's headings: lower case, spaces to '-', other ASCII
// punctuation but '-' and '_' dropped.
std::set<std::string> anchors_of(const std::vector<std::string>& lines) {
    std::set<std::string> anchors;
    bool fenced = false;
    for (const std::string& line : lines) {
        // Inside a fence a line such as "#include <set>" starts with '#' but is no heading.
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        if (fenced || line.empty() || line[0] != '#') continue;
        const std::string title = line.substr(line.find_first_not_of('#'));
        std::string anchor;
        // The bytes are read as unsigned because std::isalnum and std::tolower are undefined for
        // negative values. "## Build & run" becomes "build--run": the '&' goes, and the spaces on
        // both sides of it each leave a '-'.
        for (unsigned char c : title.substr(title.find_first_not_of(' '))) {
            if (c == ' ') anchor += '-';
            else if (c >= 0x80 || std::isalnum(c) || c == '-' || c == '_') anchor += static_cast<char>(std::tolower(c));
        }
        anchors.insert(anchor);
    }
    return anchors;
}

std::vector<std::string> guide_files() {
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(test::source_path("docs"))) {
        if (e.is_regular_file() && e.path().extension() == ".md") files.push_back(e.path().string());
    }
    // Directory iteration has no specified order; sorting makes failures come out in a steady
    // order.
    std::sort(files.begin(), files.end());
    return files;
}

std::string relative(const std::string& path) {
    return fs::relative(path, test::source_path("")).generic_string();
}

TEST(Guide, EveryCodeBlockIsQuotedFromTheFileItNames) {
    const std::vector<std::string> files = guide_files();
    ASSERT_FALSE(files.empty());
    int quoted = 0;
    for (const std::string& path : files) {
        for (const Block& block : fenced_blocks(lines_of(test::read_file(path)))) {
            if (block.language != "cpp" && block.language != "cmake") continue;
            const std::string where = relative(path) + ":" + std::to_string(block.line);
            if (block.source.empty()) {
                ADD_FAILURE() << where << ": a " << block.language << " block names no source file";
                continue;
            }
            const std::string source = test::source_path(block.source);
            if (!test::file_exists(source)) {
                ADD_FAILURE() << where << ": " << block.source << " does not exist";
                continue;
            }
            EXPECT_TRUE(quoted_in(block.lines, lines_of(test::read_file(source))))
                << where << ": the block is not in " << block.source << " as it stands";
            ++quoted;
        }
    }
    // Counts the blocks that reached the comparison, so the test cannot pass by finding nothing to
    // compare.
    EXPECT_GT(quoted, 0);
}

TEST(Guide, LinksLeadToFilesAndHeadings) {
    std::vector<std::string> files = guide_files();
    files.push_back(test::source_path("README.md"));
    std::set<std::string> linked;  // guide files some page links to
    for (const std::string& path : files) {
        const std::vector<std::string> lines = lines_of(test::read_file(path));
        bool fenced = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("```", 0) == 0) fenced = !fenced;
            if (fenced) continue;
            for (size_t at = lines[i].find("]("); at != std::string::npos; at = lines[i].find("](", at + 2)) {
                const size_t end = lines[i].find(')', at);
                if (end == std::string::npos) continue;
                // In "[a](b.md#c)" at is 2 and end is 10, so six characters from index 4 are
                // taken: "b.md#c".
                const std::string target = lines[i].substr(at + 2, end - at - 2);
                if (target.rfind("http", 0) == 0 || target.rfind("mailto:", 0) == 0) continue;
                const size_t hash = target.find('#');
                // Without a '#', hash is npos and substr takes the whole target.
                const std::string file = target.substr(0, hash);
                const std::string where = relative(path) + ":" + std::to_string(i + 1) + ": " + target;
                // A link such as "#heading" points into the page itself; other targets are
                // resolved from the page's own folder.
                const fs::path to = file.empty() ? fs::path(path) : fs::path(path).parent_path() / file;
                if (!fs::exists(to)) {
                    ADD_FAILURE() << where << ": no such file";
                    continue;
                }
                // Pages may reach one file by different relative paths; the canonical form gives
                // them a single key for the lookup at the end. It needs an existing path, which
                // the check above ensures.
                const std::string canonical = fs::canonical(to).string();
                // A bare "#heading" link does not count as leading a reader to the page.
                if (!file.empty() && to.extension() == ".md") linked.insert(canonical);
                if (hash != std::string::npos && to.extension() == ".md") {
                    const std::set<std::string> anchors = anchors_of(lines_of(test::read_file(canonical)));
                    EXPECT_TRUE(anchors.count(target.substr(hash + 1)) != 0) << where << ": no such heading";
                }
            }
        }
    }
    // Every page of the guide is linked from another page or from the README.
    for (const std::string& path : guide_files()) {
        // The list is taken afresh because files also holds the README, which needs no link to it.
        EXPECT_TRUE(linked.count(fs::canonical(path).string()) != 0) << relative(path) << " is linked from nowhere";
    }
}

}  // namespace
