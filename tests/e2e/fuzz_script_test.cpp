// tools/fuzz.sh on a finding stops the other targets' fuzzers, the ones it started, by
// their process ids, and nothing else: a process of another run whose command line looks
// like one of its fuzzers keeps running. The fuzz targets here are stand-ins made of this
// test program (run again under a target's name): one reports a finding at once, the other
// runs until it is ended.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* FUZZER_ROLE = "PAKRO_FAKE_FUZZER_PIDS";

// In a stand-in fuzzer: "fuzz_found" reports a finding as libFuzzer does and fails; any
// other name writes its process id into the file named by the role and waits to be ended.
int run_fuzzer_role() {
    const char* pids = std::getenv(FUZZER_ROLE);
    if (pids == nullptr) return 0;
    std::ifstream cmdline("/proc/self/cmdline");
    std::string self;
    std::getline(cmdline, self, '\0');
    if (fs::path(self).filename() == "fuzz_found") {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the others have started
        std::printf("==1== ERROR: a planted finding\n");
        std::fflush(stdout);
        std::_Exit(1);
    }
    if (FILE* f = std::fopen(pids, "a")) {
        std::fprintf(f, "%d\n", static_cast<int>(getpid()));
        std::fclose(f);
    }
    for (;;) pause();
}

const int g_fuzzer_role = run_fuzzer_role();

bool alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

TEST(FuzzScript, AFindingStopsOnlyTheFuzzersItStarted) {
    test::TempDir tree;
    fs::create_directories(tree.file("fuzz"));
    fs::create_directories(tree.file("build/fuzz"));
    for (const char* target : {"fuzz_found", "fuzz_slow"}) {
        test::write_file(tree.file("fuzz/" + std::string(target) + ".cpp"), "");
        fs::create_symlink(fs::read_symlink("/proc/self/exe"), tree.file("build/fuzz/" + std::string(target)));
    }
    const std::string build = tree.file("build");
    const std::string pids = tree.file("pids");
    test::ProcessOptions options;
    options.cwd = tree.path();
    options.env = {{FUZZER_ROLE, pids}};
    options.timeout_ms = 20000;
    // Another run's fuzzer, by its command line: the old pattern kill would have ended it.
    test::ChildProcess other({build + "/fuzz/fuzz_slow", "-max_total_time=30"}, {"", {{FUZZER_ROLE, tree.file("other")}}, 30000});

    const test::ProcessResult r = test::run_process({test::source_path("tools/fuzz.sh"), build, "30"}, options);
    EXPECT_FALSE(r.timed_out) << "the script still waits for fuzzers it did not stop";
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("fuzz_found: FINDING"), std::string::npos) << r.out;
    std::ifstream started(pids);
    int count = 0;
    for (int pid; started >> pid; ++count) {
        EXPECT_FALSE(alive(pid)) << "fuzzer " << pid << " was left running";
        if (alive(pid)) kill(pid, SIGKILL);
    }
    EXPECT_GT(count, 0);
    EXPECT_TRUE(other.running());
}

}  // namespace
