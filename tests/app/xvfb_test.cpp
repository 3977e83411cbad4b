// The real program in a real X window: a private Xvfb server (skipped where Xvfb is not
// installed), looked at and driven with xwininfo, xprop, xdotool and xwd. The program
// runs as its own process, or inside the test process where a test hooks its frames.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "app/entry.h"
#include "app/window.h"
#include "platform/win32/win32_test.h"
#include "render/notice.h"
#include "scenes/showcase_program.h"
#include "tests/app/call_record.h"
#include "tests/app/x_client.h"
#include "tests/support/support.h"
#include "tests/support/x_server.h"

// LeakSanitizer's suppressions for this process, when the program runs inside it: what
// x11_leaks.supp suppresses for the program's own processes.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

const char* XDOTOOL = "/usr/bin/xdotool";
const char* XWININFO = "/usr/bin/xwininfo";
const char* XPROP = "/usr/bin/xprop";
const char* XWD = "/usr/bin/xwd";

class Xvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(test::XVFB, X_OK) != 0 || access(XDOTOOL, X_OK) != 0 || access(XWININFO, X_OK) != 0 ||
            access(XPROP, X_OK) != 0) {
            GTEST_SKIP() << "Xvfb, xdotool, xwininfo or xprop is not installed: no real X window test";
        }
        server = std::make_unique<test::XServer>(depth());
        ASSERT_FALSE(server->display().empty()) << "Xvfb did not report a display";
        options.env = {{"DISPLAY", server->display()},
                       {"SDL_VIDEODRIVER", "x11"},
                       {"XDG_RUNTIME_DIR", runtime.path()},
                       {"LSAN_OPTIONS", "suppressions=" + test::source_path("tests/app/x11_leaks.supp")}};
        options.cwd = work.path();
        options.timeout_ms = 10000;
    }

    virtual int depth() const { return 24; }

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

// A window's pixels from xwd's dump (a header of big-endian 32-bit fields, the colour
// map, then the rows of a ZPixmap of 16 or 32 bits in either byte order), each channel
// as the bits of its mask hold it, packed as 0x00RRGGBB.
struct ShownImage {
    test::Image raw;
    int bits[3];  // of red, green and blue
};

bool xwd_image(const std::string& dump, ShownImage* image) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(dump.data());
    auto field = [&](size_t i) {
        const uint8_t* b = bytes + 4 * i;
        return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    };
    if (dump.size() < 100) return false;
    const uint32_t bpp = field(11);
    if (field(2) != 2 || (bpp != 16 && bpp != 32)) return false;
    const uint32_t width = field(4), height = field(5), msb_first = field(7), row = field(12);
    const uint32_t masks[3] = {field(14), field(15), field(16)};
    const size_t start = field(0) + static_cast<size_t>(field(19)) * 12;
    if (row < width * bpp / 8 || dump.size() < start + static_cast<size_t>(row) * height) return false;
    if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0) return false;
    for (int c = 0; c < 3; ++c) image->bits[c] = std::popcount(masks[c]);
    image->raw.width = static_cast<int>(width);
    image->raw.height = static_cast<int>(height);
    image->raw.pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = bytes + start + static_cast<size_t>(y) * row + bpp / 8 * x;
            uint32_t v = 0;
            for (uint32_t i = 0; i < bpp / 8; ++i) v |= static_cast<uint32_t>(p[msb_first ? bpp / 8 - 1 - i : i]) << (8 * i);
            uint32_t packed = 0;
            for (int c = 0; c < 3; ++c)
                packed = packed << 8 | (v & masks[c]) >> std::countr_zero(masks[c]);
            image->raw.pixels[static_cast<size_t>(y) * width + x] = packed;
        }
    return true;
}

// A frame pixel as a window of the given channel bits holds it: each channel's top bits.
uint32_t quantized(uint32_t argb, const int bits[3]) {
    uint32_t packed = 0;
    for (int c = 0; c < 3; ++c) packed = packed << 8 | ((argb >> (16 - 8 * c)) & 0xFF) >> (8 - bits[c]);
    return packed;
}

struct ScreenSize {
    int width, height, depth;
};

void PrintTo(const ScreenSize& s, std::ostream* os) { *os << s.width << "x" << s.height << "_depth_" << s.depth; }

class XvfbFullScreen : public Xvfb, public ::testing::WithParamInterface<ScreenSize> {
protected:
    int depth() const override { return GetParam().depth; }
};

// Full screen on a bare X server: nothing honours the request, so the window keeps its
// size and place while SDL takes it to be the size of the screen. The window must show
// the frame fitted to the window it really is: here the back buffer, pixel for pixel, as
// the program's own screenshot of a frame of the first caption step (frames 64 to 215, all
// alike) has it, to the bits that the screen's depth keeps.
TEST_P(XvfbFullScreen, FrameFitsTheWindowItReallyHas) {
    if (access(XWD, X_OK) != 0) GTEST_SKIP() << "xwd is not installed";
    const ScreenSize size = GetParam();
    test::write_file(work.file("KESTOR.TXT"), "WIDTH " + std::to_string(size.width) + "\nHEIGHT " +
                                                  std::to_string(size.height) + "\nFULLSCREEN 1\n");
    test::TempDir shots;
    test::ChildProcess pakro({test::exe_path(), "--screenshot-at", "70", "--screenshot-dir", shots.path()}, options);
    test::Image shot;
    for (int i = 0; i < 1000 && pakro.running() && !test::bmp_read(shots.file("vv000000.bmp"), &shot); ++i)
        usleep(20000);
    ASSERT_EQ(shot.width, size.width) << "no screenshot of frame 70";
    std::string id = find_window();
    ASSERT_FALSE(id.empty());
    ShownImage shown;
    ASSERT_TRUE(xwd_image(tool({XWD, "-id", id, "-silent"}), &shown));
    pakro.kill_with(SIGTERM);
    EXPECT_EQ(pakro.wait(10000).exit_code, 0);
    ASSERT_EQ(shown.raw.width, size.width);
    ASSERT_EQ(shown.raw.height, size.height);
    int wrong = 0;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const uint32_t want = quantized(shot.at(x, y), shown.bits);
            if (shown.raw.at(x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << "window pixel " << x << "," << y << ": 0x" << std::hex << shown.raw.at(x, y)
                              << ", frame 0x" << want;
        }
    EXPECT_EQ(wrong, 0);
}

// The 16-bit screen takes the window pixels' other format, which SDL converts.
INSTANTIATE_TEST_SUITE_P(Sizes, XvfbFullScreen,
                         ::testing::Values(ScreenSize{800, 600, 24}, ScreenSize{1280, 720, 24},
                                           ScreenSize{800, 600, 16}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

// A graphics device that cannot start (a size no device makes, warned of) is said in a box titled
// "ErrorMessage" whose Japanese text reads as on Windows, whatever fonts the X server has,
// and on standard error; closing the box ends the program with 1. Under an automation
// option no box waits for anybody: the message and exit code 1 at once.
TEST_F(Xvfb, FatalErrorBoxReadsAndAutomationRunsShowNone) {
    if (access(XWD, X_OK) != 0) GTEST_SKIP() << "xwd is not installed";
    test::write_file(work.file("KESTOR.TXT"), "WIDTH 20000\n");
    const std::string err = "pakro: KESTOR.TXT: WIDTH 20000 is more than the graphics device makes (at most "
                            "16384 pixels a side)\npakro: DirectX9が起動できません。\n";
    test::ProcessResult r = test::run_process({test::exe_path(), "--frames", "3"}, options);
    EXPECT_FALSE(r.timed_out) << "a box waited under --frames";
    EXPECT_EQ(r.exit_code, 1);
    // Those lines first, and once (a sanitizer build may report after them).
    auto said_once = [&](const std::string& said) {
        return said.rfind(err, 0) == 0 && said.find("DirectX9", err.size()) == std::string::npos;
    };
    EXPECT_TRUE(said_once(r.err)) << r.err;

    test::ChildProcess pakro({test::exe_path()}, options);
    std::string out = tool({XDOTOOL, "search", "--sync", "--onlyvisible", "--name", "^ErrorMessage$"});
    const std::string id = out.substr(0, out.find('\n'));
    ASSERT_FALSE(id.empty());
    ShownImage shown;
    ASSERT_TRUE(xwd_image(tool({XWD, "-id", id, "-silent"}), &shown));
    EXPECT_TRUE(test::matches_golden("fatal_box", shown.raw));
    r = press_until_end(pakro, id, "Return");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(said_once(r.err)) << r.err;
}

// The program inside the test process on the X server: it takes its data from a private
// copy (the module path hook names the copy's executable), and a hook on its frames acts
// between them. Frame k's hook runs before k's scene step, so what it posts or presses is
// taken after frame k, and frame k + 1 shows it.
class XvfbInProcess : public Xvfb {
protected:
    void SetUp() override {
        Xvfb::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // SDL's video starts once per process: only a process of its own can use X.
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "SDL video already started in this process";
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        namespace fs = std::filesystem;
        fs::create_directories(work.file("data/sozai"));
        fs::create_directories(work.file("data/picture"));
        fs::copy_file(test::source_path("data/sozai/frame.png"), work.file("data/sozai/frame.png"));
        fs::copy_file(test::source_path("data/picture/sampledata.jpg"), work.file("data/picture/sampledata.jpg"));
        win32_test_module_path(work.file("pakro").c_str());
        recorded_calls().clear();
    }
    void TearDown() override {
        call_hook = nullptr;
        win32_test_module_path(nullptr);
        Xvfb::TearDown();
    }
    static int frames_so_far() {
        int n = 0;
        for (const std::string& c : recorded_calls()) n += c == "scene_runner_step";
        return n;
    }
    // Runs xdotool on the program's window and waits until SDL has the key event it gives.
    void key_event(const char* action, const char* key, Uint32 type) {
        tool({XDOTOOL, "windowfocus", "--sync", window_id, action, key});
        for (int i = 0; i < 200; ++i) {
            SDL_PumpEvents();
            if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type) > 0) return;
            usleep(10000);
        }
        ADD_FAILURE() << "no " << action << " " << key << " from the X server";
    }
    int run(const char* command_line) {
        std::string line = command_line;
        return app_run(GetModuleHandleA(nullptr), line.c_str(), SHOWCASE_PROGRAM);
    }
    std::string window_id;
};

test::Image wide_frame_material() {
    // 200 x 100, an opaque green border of 20 pixels around a transparent window.
    test::Image image;
    image.width = 200;
    image.height = 100;
    image.pixels.assign(200 * 100, 0);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (x < 20 || x >= 180 || y < 20 || y >= 80) image.pixels[static_cast<size_t>(y) * 200 + x] = 0xFF30A050u;
        }
    }
    return image;
}

::testing::AssertionResult half_dimmed(uint32_t color, uint32_t actual, int x, int y) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int e = static_cast<int>((((color >> shift) & 0xFF) * 127 + 127) / 255);
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        if (std::abs(e - a) > 2) {
            return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") got " << std::hex << actual;
        }
    }
    return ::testing::AssertionSuccess();
}

// F12 saves the frame shown into shots/ beside the executable. A drop with Shift held
// (through the platform's hook, while the window has no focus) becomes the material, and
// a real drop through the X server without it becomes the picture; each starts the cycle
// again.
TEST_F(XvfbInProcess, F12SavesTheFrameAndDropsSwitchMaterialAndPicture) {
    test::Image picture;
    picture.width = 64;
    picture.height = 48;
    picture.pixels.assign(64 * 48, 0xFF2080C0u);
    ASSERT_TRUE(test::png_write(work.file("mine.png"), picture, false));
    ASSERT_TRUE(test::png_write(work.file("wide.png"), wide_frame_material(), true));
    std::string saved_notice;
    call_hook = [&](const std::string& name) {
        if (name != "scene_runner_step") return;
        HWND window = window_slot(0).window;
        switch (frames_so_far()) {
        case 1:
            window_id = tool({XDOTOOL, "search", "--sync", "--onlyvisible", "--pid", std::to_string(getpid())});
            window_id = window_id.substr(0, window_id.find('\n'));
            break;
        case 299: key_event("key", "F12", SDL_KEYDOWN); break;  // the shot of frame 300
        case 300:
            // Shift goes down while no window has the focus, as in a drag that another
            // client holds: only the X server knows it is held.
            EXPECT_TRUE(x_focus_nothing(server->display()));
            tool({XDOTOOL, "keydown", "shift"});
            EXPECT_TRUE(x_wait_for_key(server->display(), "Shift_L", true));
            EXPECT_TRUE(win32_test_drop_files(window, {work.file("wide.png")}));
            break;
        case 302:
            saved_notice = notice_text();
            tool({XDOTOOL, "keyup", "shift"});
            EXPECT_TRUE(x_wait_for_key(server->display(), "Shift_L", false));
            EXPECT_EQ(xdnd_drop_file(server->display(), std::stoul(window_id), work.file("mine.png"),
                                     [] { SDL_PumpEvents(); }),
                      "");
            break;
        case 600: key_event("key", "F12", SDL_KEYDOWN); break;  // 298 frames after the restart
        default: break;
        }
    };
    ASSERT_EQ(run("--frames 602 --no-frame-limit"), 0);
    EXPECT_NE(saved_notice.find("shots\\vv000000.bmp"), std::string::npos) << saved_notice;

    test::Image shot;
    ASSERT_TRUE(test::bmp_read(work.file("shots/vv000000.bmp"), &shot));
    EXPECT_TRUE(test::matches_golden("showcase_f0300_picture", shot));
    ASSERT_TRUE(test::bmp_read(work.file("shots/vv000001.bmp"), &shot));
    // Bars of 100 pixels above and below the 2:1 material; its border; the picture inside.
    for (const auto& [x, y] : {std::pair{400, 50}, {400, 550}}) EXPECT_TRUE(half_dimmed(0, shot.at(x, y), x, y));
    for (const auto& [x, y] : {std::pair{40, 300}, {400, 140}, {760, 300}})
        EXPECT_TRUE(half_dimmed(0xFF30A050u, shot.at(x, y), x, y));
    for (const auto& [x, y] : {std::pair{200, 250}, {600, 380}, {150, 200}})
        EXPECT_TRUE(half_dimmed(0xFF2080C0u, shot.at(x, y), x, y));
    EXPECT_FALSE(test::file_exists(work.file("shots/vv000002.bmp")));
}

}  // namespace
