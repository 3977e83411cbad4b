// The real program as a child process: headless on SDL's dummy driver, with a private
// runtime folder for the single-instance lock, run in a private folder.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/version.h"
#include "tests/support/support.h"

namespace {

class Process : public ::testing::Test {
protected:
    void SetUp() override { options.env = {{"XDG_RUNTIME_DIR", runtime.path()}, {"SDL_VIDEODRIVER", "dummy"}}; }

    // Waits until the running copy holds its lock (its lock file has appeared).
    void wait_for_lock() {
        for (int i = 0; i < 500 && std::filesystem::is_empty(runtime.path()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(std::filesystem::is_empty(runtime.path()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    test::TempDir runtime;
    test::ProcessOptions options;
};

TEST_F(Process, SecondCopyEndsAtOnceAndAKilledCopyBlocksNobody) {
    test::ChildProcess first({test::exe_path()}, options);
    wait_for_lock();
    options.timeout_ms = 10000;
    test::ProcessResult second = test::run_process({test::exe_path()}, options);
    EXPECT_FALSE(second.timed_out);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_TRUE(first.running());

    first.kill_with(SIGKILL);
    first.wait(5000);
    test::ProcessResult next = test::run_process({test::exe_path(), "--frames", "3"}, options);
    EXPECT_EQ(next.exit_code, 0);  // it ran its frames, so it was not refused
    EXPECT_FALSE(next.timed_out);
}

TEST_F(Process, CopiesStartedTogetherRunOnce) {
    // The platform's barrier holds every copy after its open of the guard missed until all
    // eight have missed, so all of them go on to create it.
    test::TempDir barrier;
    options.env["PAKRO_TEST_MISSED_OPEN_BARRIER"] = "8:" + barrier.file("missed");
    std::vector<std::unique_ptr<test::ChildProcess>> copies;
    for (int i = 0; i < 8; ++i) {
        copies.push_back(std::make_unique<test::ChildProcess>(std::vector<std::string>{test::exe_path()}, options));
    }
    // All but one are refused at once with code 0; the one left keeps running. Without
    // the check of the create, copies that all miss the open run side by side.
    int ended = 0;
    for (int wait = 0; wait < 1000 && ended < 7; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = 0;
        for (auto& c : copies) ended += c->running() ? 0 : 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int running = 0;
    for (auto& c : copies) {
        if (c->running()) {
            ++running;
            c->kill_with(SIGTERM);
        }
        test::ProcessResult r = c->wait(5000);
        EXPECT_EQ(r.exit_code, 0);
    }
    EXPECT_EQ(running, 1);
}

TEST_F(Process, TerminationSignalsEndTheProgramWithCode0) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        test::ChildProcess copy({test::exe_path()}, options);
        wait_for_lock();
        copy.kill_with(sig);
        test::ProcessResult r = copy.wait(5000);
        EXPECT_EQ(r.exit_code, 0) << sig;
        EXPECT_EQ(r.signal, 0) << sig;
        std::filesystem::remove_all(runtime.path());
        std::filesystem::create_directory(runtime.path());
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    }
}

TEST_F(Process, BadOptionsGiveAMessageAndCode2) {
    // The argument with a space reaches the option parser in one piece.
    test::ProcessResult r = test::run_process({test::exe_path(), "--frames", "1 2"}, options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("pakro: --frames takes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("'1 2'"), std::string::npos) << r.err;
    r = test::run_process({test::exe_path(), "--unknown"}, options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("unknown option '--unknown'"), std::string::npos) << r.err;
}

TEST_F(Process, FramesOptionEndsAsF5Does) {
    test::ProcessResult r = test::run_process({test::exe_path(), "--frames", "10", "--no-frame-limit"}, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST_F(Process, FrameReportComesOnStandardOutputAtTheEnd) {
    test::ProcessResult r =
        test::run_process({test::exe_path(), "--frames", "40", "--no-frame-limit", "--frame-report"}, options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    unsigned frames = 0;
    float low = 0, high = 0, median = 0, p99 = 0, longest = 0;
    int from = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(),
                          "frames %u, measured rate %f to %f fps, frame period median %f ms, p99 %f ms, "
                          "longest %f ms (from frame %d on)\n",
                          &frames, &low, &high, &median, &p99, &longest, &from),
              7)
        << r.out;
    EXPECT_EQ(frames, 40u);
    EXPECT_EQ(from, 31);
    EXPECT_GT(median, 0.0f);
    EXPECT_LE(median, p99);
    EXPECT_LE(p99, longest);
    // The second window (frames 31-60) has not closed: no rate was taken.
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 0.0f);
}

TEST_F(Process, WithoutAnyDisplayTheProgramEndsWithTheFatalMessage) {
    options.env["SDL_VIDEODRIVER"] = "";
    options.env["DISPLAY"] = "";
    options.env["WAYLAND_DISPLAY"] = "";
    test::ProcessResult r = test::run_process({test::exe_path(), "--frames", "3"}, options);
    EXPECT_EQ(r.exit_code, 1);
    // The message, after a hint of how to get a display or to run without one.
    const size_t hint = r.err.find("pakro: no display to show a window on (DISPLAY is not set)");
    EXPECT_NE(hint, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("SDL_VIDEODRIVER=dummy", hint), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\npakro: DirectX9が起動できません。\n", hint), std::string::npos) << r.err;
}

// --version prints the project's version (CMake's), --help the usage naming KESTOR.TXT;
// neither starts the program.
TEST_F(Process, VersionAndHelpPrintAndEnd) {
    test::ProcessResult r = test::run_process({test::exe_path(), "--frames=3", "--version"}, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "pakro " PAKRO_VERSION "\n");
    EXPECT_STREQ(PAKRO_VERSION, "1.0.0");
    r = test::run_process({test::exe_path(), "--help"}, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("KESTOR.TXT"), std::string::npos) << r.out;
}

// A relative folder is made absolute from the start-up folder; a message names it as this
// system writes paths.
TEST_F(Process, ScreenshotFolderThatCannotBeMadeIsNamedNatively) {
    test::TempDir start;
    test::write_file(start.file("blocker"), "a file where a folder would go");
    options.cwd = start.path();
    test::ProcessResult r = test::run_process(
        {test::exe_path(), "--frames", "1", "--screenshot-at", "1", "--screenshot-dir", "blocker/shots"}, options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "pakro: --screenshot-dir '" + start.file("blocker/shots") + "': the folder cannot be made\n");
}

TEST_F(Process, ScreenshotsOfListedFramesGoToTheGivenFolder) {
    test::TempDir shots;
    std::string dir = shots.file("with space");
    std::filesystem::create_directory(dir);
    test::ProcessResult r = test::run_process(
        {test::exe_path(), "--frames", "4", "--screenshot-at", "1,3", "--screenshot-dir", dir, "--no-frame-limit"},
        options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(test::file_exists(dir + "/vv000000.bmp"));
    EXPECT_TRUE(test::file_exists(dir + "/vv000001.bmp"));
    EXPECT_FALSE(test::file_exists(dir + "/vv000002.bmp"));
}

}  // namespace
