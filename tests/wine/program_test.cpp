// pakro.exe under Wine, end to end: the automation run writes its shots and the frame
// count ends it with exit code 0; its window is titled and sized and F5 ends it with exit
// code 0; a second copy ends at once with exit code 0 while the first plays on; shots pass
// over taken names; a folder without data still plays.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"
#include "tests/wine/image_compare.h"
#include "tests/wine/wine_session.h"

namespace {

TEST(WineProgram, AutomationRunWritesItsShotsAndEndsWithZero) {
    test::TempDir elsewhere;
    const std::vector<test::Image> images = wine::shots(wine::win_build_path("pakro.exe"), {1, 30}, elsewhere.path());
    ASSERT_EQ(images.size(), 2u);
    for (const test::Image& image : images) {
        EXPECT_EQ(image.width, 800);
        EXPECT_EQ(image.height, 600);
    }
    // Frame 30 shows the material fading in; frame 1 has nothing drawn yet.
    if (images[1].width == 0) return;
    EXPECT_GT(compare::lit_pixels(images[1]), 100000) << "frame 30 shows nothing";
}

const char* XDOTOOL = "/usr/bin/xdotool";
const char* XWININFO = "/usr/bin/xwininfo";

bool x_tools_missing() { return access(XDOTOOL, X_OK) != 0 || access(XWININFO, X_OK) != 0; }

// The program's window once it is mapped (Wine names the X window's class after the
// executable), or an empty id.
std::string find_window() {
    const test::ProcessResult found =
        wine::run_tool({XDOTOOL, "search", "--sync", "--onlyvisible", "--classname", "pakro.exe"});
    return found.out.substr(0, found.out.find('\n'));
}

// Presses F5 in the window until the program ends: keys that arrive while start-up runs
// meet a disabled window and are dropped, as they should be.
test::ProcessResult press_f5_until_end(test::ChildProcess& pakro, const std::string& id) {
    for (int attempt = 0; attempt < 40 && pakro.running(); ++attempt) {
        wine::run_tool({XDOTOOL, "windowfocus", "--sync", id, "key", "F5"});
        for (int i = 0; i < 25 && pakro.running(); ++i) usleep(20000);
    }
    return pakro.wait(10000);
}

TEST(WineProgram, WindowIsTitledAndSizedAndF5EndsTheProgram) {
    if (x_tools_missing()) GTEST_SKIP() << "xdotool or xwininfo is not installed";
    test::TempDir elsewhere;
    std::unique_ptr<test::ChildProcess> pakro = wine::start({wine::win_build_path("pakro.exe")}, elsewhere.path());
    const std::string id = find_window();
    ASSERT_FALSE(id.empty()) << "no window";
    EXPECT_EQ(wine::run_tool({XDOTOOL, "getwindowname", id}).out, "ぬぽかるみー\n");
    const std::string info = wine::run_tool({XWININFO, "-id", id}).out;
    EXPECT_NE(info.find("Width: 800\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 600\n"), std::string::npos) << info;
    const test::ProcessResult ended = press_f5_until_end(*pakro, id);
    EXPECT_EQ(ended.exit_code, 0) << ended.err;
}

TEST(WineProgram, SecondCopyEndsAtOnceWhileTheFirstPlaysOn) {
    if (x_tools_missing()) GTEST_SKIP() << "xdotool or xwininfo is not installed";
    test::TempDir elsewhere;
    const std::string exe = wine::win_build_path("pakro.exe");
    std::unique_ptr<test::ChildProcess> first = wine::start({exe}, elsewhere.path());
    // The guard is taken before the window is made.
    const std::string id = find_window();
    ASSERT_FALSE(id.empty()) << "the first copy did not start";
    const test::ProcessResult second = wine::run({exe}, elsewhere.path(), 60000);
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_TRUE(first->running()) << "the first copy ended with the second";
    const test::ProcessResult ended = press_f5_until_end(*first, id);
    EXPECT_EQ(ended.exit_code, 0) << ended.err;
}

// The Windows build's shots pass over names taken by a file, a folder and a link as the
// Linux build's do, leave them as they were, and leave no temporary file.
TEST(WineProgram, ShotsPassOverTakenNames) {
    test::TempDir elsewhere, out, victims;
    test::write_file(out.file("vv000000.bmp"), "mine");
    ASSERT_EQ(mkdir(out.file("vv000001.bmp").c_str(), 0700), 0);
    test::write_file(victims.file("victim"), "victim's");
    ASSERT_EQ(symlink(victims.file("victim").c_str(), out.file("vv000002.bmp").c_str()), 0);
    const test::ProcessResult r =
        wine::run({wine::win_build_path("pakro.exe"), "--frames", "2", "--screenshot-at", "1,2", "--screenshot-dir",
                   wine::windows_path(out.path()), "--no-frame-limit"},
                  elsewhere.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"vv000000.bmp", "vv000001.bmp", "vv000002.bmp", "vv000003.bmp",
                                               "vv000004.bmp"}));
    for (const char* shot : {"vv000003.bmp", "vv000004.bmp"}) {
        test::Image image;
        EXPECT_TRUE(test::bmp_read(out.file(shot), &image)) << shot;
        EXPECT_EQ(image.width, 800) << shot;
    }
    EXPECT_EQ(test::read_file(out.file("vv000000.bmp")), "mine");
    EXPECT_EQ(test::read_file(victims.file("victim")), "victim's");
}

// With no data folder the scene finds no material and no picture; it plays its captions
// and rectangles, as the Linux build does.
TEST(WineProgram, MissingDataFolderStillPlays) {
    test::TempDir win_root, linux_root;
    const std::string win_exe = wine::program_copy(win_root.path(), wine::win_build_path("pakro.exe"), "pakro.exe");
    const std::string linux_exe = wine::program_copy(linux_root.path(), test::exe_path(), "pakro");
    const std::vector<test::Image> ours = e2e::run_with_shots(linux_exe, {{100, ""}}, linux_root.path());
    const std::vector<test::Image> theirs = wine::shots(win_exe, {100}, win_root.path());
    ASSERT_EQ(theirs.size(), 1u);
    ASSERT_EQ(ours.size(), 1u);
    if (theirs[0].width == 0 || ours[0].width == 0) return;
    const compare::Stats whole =
        compare::stats(ours[0], theirs[0], compare::caption_ink(100, 800, 600), compare::Part::WHOLE);
    EXPECT_LE(whole.max, 1) << compare::describe(whole);
}

// A device that cannot start (Wine's makes 70000 pixels wide, not 1000000), under an
// automation option: the message on standard error in Shift-JIS, as a Windows program
// writes its text, no box waiting for anybody, and exit code 1.
TEST(WineProgram, FatalErrorUnderAutomationIsSaidAndEndsWithOne) {
    test::TempDir dir;
    test::write_file(dir.file("KESTOR.TXT"), "WIDTH 1000000\n");
    const test::ProcessResult r = wine::run({wine::win_build_path("pakro.exe"), "--frames", "3"}, dir.path(), 60000);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("pakro: DirectX9\x82\xAA\x8B\x4E\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42\r\n"),
              std::string::npos)
        << r.err;
}

}  // namespace
