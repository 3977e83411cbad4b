// A long run of the real program with the limiter off, at a small screen size so that
// many cycles pass quickly: resident memory at the end of the run is what it was after
// the first cycle, and the program ends with 0 (in the sanitizer build that includes a
// clean leak check at exit). CI runs the short form; PAKRO_LONG_RUN_FRAMES=100000 runs
// the full one, and the figures are printed either way.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int CYCLE_FRAMES = 822;

long resident_kb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

TEST(LongRun, ResidentMemoryStaysFlatAfterTheFirstCycle) {
    const char* env = std::getenv("PAKRO_LONG_RUN_FRAMES");
    const int frames = env != nullptr ? std::atoi(env) : 4 * CYCLE_FRAMES;
    ASSERT_GT(frames, 2 * CYCLE_FRAMES);
    test::TempDir root, runtime, shots;
    const std::string exe = e2e::program_copy(root.path(), "pakro");
    fs::copy_file(test::source_path("data/sozai/frame.png"), root.file("data/sozai/frame.png"));
    test::write_file(root.file("KESTOR.TXT"), "WIDTH 320\nHEIGHT 240\n");

    // Screenshots mark the moments to read the resident memory: the end of the first
    // cycle (after loop frames 1 and 2, which enter the scenes) and the last cycle, early
    // enough for the moment to be seen before the program ends.
    const int first_mark = CYCLE_FRAMES + 3;
    const int last_mark = frames - CYCLE_FRAMES / 2;
    test::ProcessOptions options;
    options.cwd = root.path();
    options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", runtime.path()}};
    // In the sanitizer build freed blocks would stay resident in the allocator's
    // quarantine (the marking screenshots free theirs); leak checking is unaffected.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0";
    test::ChildProcess child({exe, "--frames", std::to_string(frames), "--screenshot-at",
                              std::to_string(first_mark) + "," + std::to_string(last_mark),
                              "--screenshot-dir", shots.path(), "--no-frame-limit"},
                             options);
    long after_first = -1, at_end = -1, peak = 0;
    while (child.running()) {
        long kb = resident_kb(child.pid());
        if (kb > peak) peak = kb;
        if (after_first < 0 && test::file_exists(shots.file("vv000000.bmp"))) after_first = kb;
        if (at_end < 0 && test::file_exists(shots.file("vv000001.bmp"))) at_end = kb;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const test::ProcessResult result = child.wait(1000);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::printf("long run: %d frames, resident %ld KB after the first cycle, %ld KB at the end, "
                "peak %ld KB\n",
                frames, after_first, at_end, peak);
    ASSERT_GT(after_first, 0);
    ASSERT_GT(at_end, 0);
    // Flat: slack only for the allocator's own bookkeeping (under the sanitizer build its
    // per-thread caches for the device's workers move by a few hundred KB with the load).
    EXPECT_LE(at_end - after_first, 2048) << "resident memory grew over the run";
}

}  // namespace
