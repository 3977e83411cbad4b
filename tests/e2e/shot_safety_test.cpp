// Screenshots of the automation that are written whole or not at all, and never over
// another's: copies of the program sharing one folder, a file-size limit below a shot's
// size, and a signal whose grace runs out while a shot is being written.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string shot_name(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "vv%06d.bmp", n);
    return name;
}

std::string frame_list(int frames) {
    std::string list;
    for (int i = 1; i <= frames; ++i) {
        if (i > 1) list += ',';
        list += std::to_string(i);
    }
    return list;
}

// Four copies, each with a runtime folder of its own so that the single-instance guard lets
// them run side by side, write every frame into one folder: together they keep all their
// shots, numbered without a gap, each a whole BMP.
TEST(ShotSafety, FourCopiesSharingAFolderKeepEveryShot) {
    constexpr int COPIES = 4;
    constexpr int FRAMES = 48;
    test::TempDir root, shots;
    const std::string exe = e2e::program_copy(root.path(), "pakro");
    test::write_file(root.file("KESTOR.TXT"), "WIDTH 64\nHEIGHT 48\n");
    std::vector<std::unique_ptr<test::TempDir>> runtimes;
    std::vector<std::unique_ptr<test::ChildProcess>> copies;
    for (int i = 0; i < COPIES; ++i) {
        runtimes.push_back(std::make_unique<test::TempDir>());
        test::ProcessOptions options;
        options.cwd = root.path();
        options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", runtimes.back()->path()}};
        copies.push_back(std::make_unique<test::ChildProcess>(
            std::vector<std::string>{exe, "--frames", std::to_string(FRAMES), "--screenshot-at", frame_list(FRAMES),
                                     "--screenshot-dir", shots.path(), "--no-frame-limit"},
            options));
    }
    for (auto& copy : copies) {
        const test::ProcessResult r = copy->wait(120000);
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    std::vector<std::string> want;
    for (int n = 0; n < COPIES * FRAMES; ++n) want.push_back(shot_name(n));
    EXPECT_EQ(names_in(shots.path()), want);
    for (const std::string& name : names_in(shots.path())) {
        test::Image image;
        EXPECT_TRUE(test::bmp_read(shots.file(name), &image)) << name;
        EXPECT_EQ(fs::file_size(shots.file(name)), 54u + 64 * 3 * 48) << name;
    }
}

// Below the file-size limit no shot fits: the writes fail (the limit's signal does not end
// the program), each lost shot is said, the run plays all its frames and ends with code 3,
// and nothing is left in the folder.
TEST(ShotSafety, ShotsBeyondTheFileSizeLimitAreSaidAndEndTheRunWithCode3) {
    test::TempDir runtime, shots;
    test::ProcessOptions options;
    options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", runtime.path()}};
    options.file_size_limit = 1000000;  // an 800 x 600 shot takes 1,440,054 bytes
    const test::ProcessResult r = test::run_process(
        {test::exe_path(), "--frames", "4", "--screenshot-at", "1,3", "--screenshot-dir", shots.path(), "--no-frame-limit"},
        options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 3) << r.err;
    for (const char* frame : {"1", "3"}) {
        std::string said = "the screenshot of frame ";
        said += frame;
        said += " could not be written into '";
        said += shots.path();
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    }
    EXPECT_TRUE(names_in(shots.path()).empty());
}

// A field of /proc/PID/status, or empty.
std::string status_field(int pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0) return line.substr(field.size() + 1);
    }
    return {};
}

bool waits_for(const std::function<bool()>& done) {
    for (int i = 0; i < 20000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return false;
}

// SIGTERM during a shot whose writing outlasts the signal's 3 s grace: the grace's end
// ends the program with code 0, and neither the shot nor its temporary file is left. The
// shot is made to outlast the grace by stopping the program mid-shot once its handler has
// taken the signal (the grace's alarm runs on while it is stopped), and going on after.
TEST(ShotSafety, ASignalWhoseGraceEndsMidShotLeavesNothing) {
    test::TempDir root, runtime, shots;
    const std::string exe = e2e::program_copy(root.path(), "pakro");
    test::write_file(root.file("KESTOR.TXT"), "WIDTH 4096\nHEIGHT 4096\n");  // 48 MB to write
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, shots.path().c_str(), IN_CREATE), 0);
    test::ProcessOptions options;
    options.cwd = root.path();
    options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", runtime.path()}};
    test::ChildProcess child(
        {exe, "--frames", "2", "--screenshot-at", "1", "--screenshot-dir", shots.path(), "--no-frame-limit"}, options);
    const int pid = child.pid();
    auto stopped = [&] { return status_field(pid, "State").find('T') != std::string::npos; };

    // The shot's temporary file appears (after the check of the folder's own): the shot is
    // being written.
    bool started = false;
    while (!started) {
        pollfd ready{watch, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 60000), 1) << "no shot was started";
        alignas(inotify_event) char events[4096];
        const ssize_t n = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            started = started || (event->len > 0 && std::string(event->name).rfind("vv-", 0) == 0);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    child.kill_with(SIGSTOP);
    close(watch);
    ASSERT_TRUE(waits_for(stopped));
    child.kill_with(SIGTERM);
    child.kill_with(SIGCONT);
    // SIGTERM is bit 15 of the pending masks; once it is gone from both, the handler has it.
    auto taken = [&] {
        return (std::stoull(status_field(pid, "ShdPnd"), nullptr, 16) & (1ull << (SIGTERM - 1))) == 0 &&
               (std::stoull(status_field(pid, "SigPnd"), nullptr, 16) & (1ull << (SIGTERM - 1))) == 0;
    };
    ASSERT_TRUE(waits_for(taken));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the handler sets the alarm
    child.kill_with(SIGSTOP);
    ASSERT_TRUE(waits_for(stopped));
    const std::vector<std::string> mid_shot = names_in(shots.path());
    ASSERT_EQ(mid_shot.size(), 1u);
    ASSERT_EQ(mid_shot[0].substr(0, 3), "vv-") << "the shot ended before the test could hold it";
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));
    child.kill_with(SIGCONT);
    const test::ProcessResult r = child.wait(60000);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(names_in(shots.path()), std::vector<std::string>{});
}

}  // namespace
