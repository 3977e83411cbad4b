// The semaphore probe under Wine and on Linux: on both, a lock word of 1 (a holder that
// follows the section's format) is never taken over, so a timed wait times out after its
// time-out; a lock word that names no process is taken over and the unit taken at once.
#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "tests/wine/wine_session.h"

namespace {

struct ProbeLine {
    std::string name;
    unsigned long result = 0, waited_ms = 0;
    long lock = 0, count = 0;
};

std::vector<ProbeLine> probe_lines(const std::string& out) {
    std::vector<ProbeLine> lines;
    std::istringstream in(out);
    ProbeLine line;
    while (in >> line.name >> line.result >> line.waited_ms >> line.lock >> line.count) lines.push_back(line);
    return lines;
}

TEST(WineSemaphore, FormatPeerIsNeverTakenOverAndADeadHolderIs) {
    test::TempDir cwd, runtime;
    const test::ProcessResult theirs = wine::run({wine::win_build_path("tools/pakro-semaphore-probe.exe")}, cwd.path());
    ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
    test::ProcessOptions options;
    options.env = {{"XDG_RUNTIME_DIR", runtime.path()}};
    const test::ProcessResult ours = test::run_process({test::binary_path("tools/pakro-semaphore-probe")}, options);
    ASSERT_EQ(ours.exit_code, 0) << ours.err;
    for (const auto& [system, out] : {std::pair<const char*, std::string>{"Windows", theirs.out}, {"Linux", ours.out}}) {
        SCOPED_TRACE(system);
        const std::vector<ProbeLine> lines = probe_lines(out);
        ASSERT_EQ(lines.size(), 2u) << out;
        EXPECT_EQ(lines[0].name, "format_peer");
        EXPECT_EQ(lines[0].result, 258u) << "the peer's lock was taken over";
        EXPECT_GE(lines[0].waited_ms, 199u);
        EXPECT_EQ(lines[0].lock, 1);
        EXPECT_EQ(lines[0].count, 1);
        EXPECT_EQ(lines[1].name, "dead_holder");
        EXPECT_EQ(lines[1].result, 0u);
        EXPECT_EQ(lines[1].lock, 0);
        EXPECT_EQ(lines[1].count, 0);
        std::printf("Semaphore probe, %s: %s", system, out.c_str());
    }
}

}  // namespace
