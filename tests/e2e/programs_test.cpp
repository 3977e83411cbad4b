// Programs of their own beside the showcase: examples/hello as the build tree holds it,
// started from another folder, and a program that runs while the showcase plays, which a
// second showcase does not.
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace {

TEST(Programs, HelloFromTheBuildTreeDrawsItsSpriteAndText) {
    test::TempDir elsewhere;
    const std::vector<test::Image> images = e2e::run_with_shots(PAKRO_HELLO_PATH, {{3, ""}}, elsewhere.path());
    ASSERT_EQ(images.size(), 1u);
    e2e::expect_hello_frame(images[0]);
}

// A run of the automation options with the given runtime folder; true when it wrote its shot.
bool shot_written(const std::string& exe, const std::string& runtime, int* exit_code) {
    test::TempDir shots;
    test::ProcessOptions options;
    options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", runtime}};
    options.timeout_ms = 60000;
    const test::ProcessResult r = test::run_process(
        {exe, "--frames", "2", "--screenshot-at", "2", "--screenshot-dir", shots.path(), "--no-frame-limit"}, options);
    *exit_code = r.exit_code;
    return test::file_exists(shots.file("vv000000.bmp"));
}

TEST(Programs, AnotherProgramRunsWhileTheShowcaseHoldsItsGuard) {
    test::TempDir runtime, first_shot;
    test::ProcessOptions options;
    options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", runtime.path()}};
    // Runs until it is ended below; its first frame's shot says that it holds the guard.
    test::ChildProcess showcase({test::exe_path(), "--frames", "100000", "--screenshot-at", "1", "--screenshot-dir",
                                 first_shot.path()},
                                options);
    for (int i = 0; i < 3000 && !test::file_exists(first_shot.file("vv000000.bmp")); ++i) usleep(10000);
    ASSERT_TRUE(showcase.running());
    ASSERT_TRUE(test::file_exists(first_shot.file("vv000000.bmp")));

    int code = -1;
    EXPECT_TRUE(shot_written(PAKRO_HELLO_PATH, runtime.path(), &code)) << "hello did not run beside the showcase";
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(shot_written(test::exe_path(), runtime.path(), &code)) << "a second showcase ran";
    EXPECT_EQ(code, 0);

    showcase.kill_with(SIGTERM);
    EXPECT_EQ(showcase.wait(10000).exit_code, 0);
}

}  // namespace
