// The real program in a real X window: a private Xvfb server (skipped where Xvfb is not
// installed), looked at and driven with xwininfo, xprop and xdotool.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/support.h"
#include "tests/support/x_server.h"

namespace {

const char* XDOTOOL = "/usr/bin/xdotool";
const char* XWININFO = "/usr/bin/xwininfo";
const char* XPROP = "/usr/bin/xprop";

class Xvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(test::XVFB, X_OK) != 0 || access(XDOTOOL, X_OK) != 0 || access(XWININFO, X_OK) != 0 ||
            access(XPROP, X_OK) != 0) {
            GTEST_SKIP() << "Xvfb, xdotool, xwininfo or xprop is not installed: no real X window test";
        }
        server = std::make_unique<test::XServer>();
        ASSERT_FALSE(server->display().empty()) << "Xvfb did not report a display";
        options.env = {{"DISPLAY", server->display()},
                       {"SDL_VIDEODRIVER", "x11"},
                       {"XDG_RUNTIME_DIR", runtime.path()},
                       {"LSAN_OPTIONS", "suppressions=" + test::source_path("tests/app/x11_leaks.supp")}};
        options.cwd = work.path();
        options.timeout_ms = 10000;
    }

    std::string tool(const std::vector<std::string>& argv) {
        test::ProcessResult r = test::run_process(argv, options);
        EXPECT_EQ(r.exit_code, 0) << argv[0] << " " << argv[1] << ": " << r.err;
        return r.out;
    }
    // The program's window (its class is the program's name), once it is mapped.
    std::string find_window() {
        std::string out = tool({XDOTOOL, "search", "--sync", "--onlyvisible", "--classname", "pakro"});
        return out.substr(0, out.find('\n'));
    }
    // Presses keys in the window until the program ends: keys that reach it while start-up
    // still runs meet a disabled window and are dropped, as they should be.
    test::ProcessResult press_until_end(test::ChildProcess& pakro, const std::string& id, const char* keys) {
        for (int attempt = 0; attempt < 40 && pakro.running(); ++attempt) {
            // The window may be gone by the time the keys are sent: no check of the tool.
            test::run_process({XDOTOOL, "windowfocus", "--sync", id, "key", keys}, options);
            for (int i = 0; i < 25 && pakro.running(); ++i) usleep(20000);
        }
        return pakro.wait(5000);
    }
    void expect_client_size(const std::string& id, int width, int height) {
        std::string info = tool({XWININFO, "-id", id});
        EXPECT_NE(info.find("Width: " + std::to_string(width) + "\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Height: " + std::to_string(height) + "\n"), std::string::npos) << info;
    }

    std::unique_ptr<test::XServer> server;
    test::TempDir runtime;
    test::TempDir work;
    test::ProcessOptions options;
};

TEST_F(Xvfb, DefaultWindowIsTitledAndF5EndsTheProgram) {
    test::ChildProcess pakro({test::exe_path()}, options);
    std::string id = find_window();
    ASSERT_FALSE(id.empty());
    expect_client_size(id, 800, 600);
    EXPECT_EQ(tool({XDOTOOL, "getwindowname", id}), "ぬぽかるみー\n");
    // Both title properties read as the title, the legacy one decoded by its own type.
    options.env["LC_ALL"] = "C.UTF-8";
    EXPECT_EQ(tool({XPROP, "-id", id, "-notype", "WM_NAME", "_NET_WM_NAME"}),
              "WM_NAME = \"ぬぽかるみー\"\n_NET_WM_NAME = \"ぬぽかるみー\"\n");
    test::ProcessResult r = press_until_end(pakro, id, "F5");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(Xvfb, SettingsSizeTheClientAreaAndSigtermEndsTheProgram) {
    test::write_file(work.file("KESTOR.TXT"), "WIDTH 1024\nHEIGHT 768\n");
    test::ChildProcess pakro({test::exe_path()}, options);
    std::string id = find_window();
    ASSERT_FALSE(id.empty());
    expect_client_size(id, 1024, 768);
    pakro.kill_with(SIGTERM);
    test::ProcessResult r = pakro.wait(10000);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(Xvfb, AltF4ClosesTheWindowAndEndsTheProgram) {
    test::ChildProcess pakro({test::exe_path()}, options);
    std::string id = find_window();
    ASSERT_FALSE(id.empty());
    test::ProcessResult r = press_until_end(pakro, id, "alt+F4");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
