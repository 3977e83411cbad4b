// The graphics device and the frame on the real device and a real (dummy-driver) window:
// setup parameters, the frame order as the device sees it (recording wrapper), the update
// pass before drawing, the clear colour, lost-device recovery through the frame, and the
// fatal end without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/settings.h"
#include "app/window.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/graphics.h"
#include "render/screenshot.h"
#include "render/text.h"
#include "sprites/quad_kind.h"
#include "sprites/quad_sprite.h"
#include "sprites/sprite_pool.h"
#include "tests/support/recording_device.h"
#include "tests/support/support.h"

namespace {

uint32_t back_buffer_pixel(int x, int y) {
    IDirect3DSurface9* rt = graphics_state().render_target;
    D3DLOCKED_RECT lr;
    if (FAILED(rt->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return 0;
    uint32_t p = static_cast<uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x];
    rt->UnlockRect();
    return p;
}

// graphics_init on a 320 x 240 window, with the device wrapped by a recorder afterwards
// (the overlay font keeps drawing through the real device it was created on).
class Graphics : public ::testing::Test {
protected:
    void SetUp() override {
        settings_load("no-such-settings-file.txt");
        screen_size_set(320, 240);
        window = test::make_window(320, 240);
        ASSERT_NE(window, nullptr);
        graphics_init(window, 320, 240);
        real = graphics_state().device;
        rec = new test::RecordingDevice(real);
        real->Release();  // the recorder holds it now
        graphics_state().device = rec;
    }
    void TearDown() override {
        graphics_shutdown();
        DestroyWindow(window);
    }
    // A green square on layer 6 and one line of text, as a scene queues them.
    void queue_frame() {
        sprite_spawn_rect(0xFF00FF00, 10, 10, 20, 20, 0, 0, 1, 1, 6);
        text_print_full(frame_text_buffer(), 0, 0, 16, 100, 100, 0xFFFFFFFF, "pakro");
    }
    std::vector<std::string> frame_calls() {
        return rec->texts({"TestCooperativeLevel", "Reset", "Clear", "BeginScene",
                           "DrawIndexedPrimitiveUP", "EndScene", "Present"});
    }
    HWND window = nullptr;
    IDirect3DDevice9* real = nullptr;
    test::RecordingDevice* rec = nullptr;
};

TEST_F(Graphics, SetupKeepsTheWindowedParameters) {
    const GraphicsState& g = graphics_state();
    const D3DPRESENT_PARAMETERS& p = g.present_params;
    EXPECT_EQ(p.BackBufferWidth, 320u);
    EXPECT_EQ(p.BackBufferHeight, 240u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);  // the display mode's
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.hDeviceWindow, window);
    EXPECT_EQ(p.Windowed, 1);
    EXPECT_EQ(p.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(g.behavior_flags, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_EQ(g.caps.MaxTextureWidth, 4096u);
    EXPECT_EQ(g.clear_color, 0xFF000000u);
    EXPECT_EQ(g.fullscreen, 0);
    EXPECT_NE(g.render_target, nullptr);
    EXPECT_NE(overlay_font(), nullptr);
}

TEST_F(Graphics, FrameOrderAsTheDeviceSeesIt) {
    queue_frame();
    graphics_frame();
    EXPECT_EQ(frame_calls(), (std::vector<std::string>{
                                 "TestCooperativeLevel()", "Clear(0,null,1,0xFF000000,0)", "BeginScene()",
                                 "DrawIndexedPrimitiveUP(4,0,4,2,ptr,101,28)", "EndScene()",
                                 "Present(null,null,null,null)"}));
    // The text pass (point filtering) follows the sprites and ends the scene's state calls.
    std::vector<std::string> all = rec->texts();
    auto at = [&](const std::string& s) {
        return std::find(all.begin(), all.end(), s) - all.begin();
    };
    auto last_filter = std::find(all.rbegin(), all.rend(), "SetSamplerState(0,6,1)");
    ASSERT_NE(last_filter, all.rend());
    EXPECT_GT(all.rend() - last_filter - 1, at("DrawIndexedPrimitiveUP(4,0,4,2,ptr,101,28)"));
    EXPECT_LT(all.rend() - last_filter - 1, at("EndScene()"));
    EXPECT_EQ(rec->calls()[at("Clear(0,null,1,0xFF000000,0)")].z, 1.0f);
    // The square was drawn and its one-frame sprite released at the end of the frame.
    EXPECT_EQ(back_buffer_pixel(20, 20), 0xFF00FF00u);
    EXPECT_EQ(back_buffer_pixel(5, 5), 0xFF000000u);
    EXPECT_EQ(sprite_used_count(), 0);
}

// The update pass comes first in the frame: what it does to a sprite is what the frame
// draws, and the device has seen nothing of the frame when it runs.
const test::RecordingDevice* g_recorder = nullptr;
size_t g_calls_before_update = SIZE_MAX;
int32_t move_right(Sprite* sprite) {
    g_calls_before_update = g_recorder->calls().size();
    quad_data(sprite)->x += 100;
    return 0;
}

TEST_F(Graphics, UpdatePassRunsBeforeTheFrameIsDrawn) {
    Sprite* square = sprite_spawn_rect(0xFF00FF00, 10, 10, 20, 20, 0, 0, 1, 1, 6);
    ASSERT_NE(square, nullptr);
    sprite_set_update(square, move_right);
    g_recorder = rec;
    graphics_frame();
    EXPECT_EQ(g_calls_before_update, 0u);
    EXPECT_EQ(back_buffer_pixel(120, 20), 0xFF00FF00u);
    EXPECT_EQ(back_buffer_pixel(20, 20), 0xFF000000u);
    EXPECT_EQ(sprite_used_count(), 0);
}

TEST_F(Graphics, ClearColourIsAlwaysOpaque) {
    graphics_set_clear_color(0x00123456);
    graphics_frame();
    EXPECT_EQ(rec->texts({"Clear"}), std::vector<std::string>{"Clear(0,null,1,0xFF123456,0)"});
    EXPECT_EQ(back_buffer_pixel(0, 0), 0xFF123456u);
}

// Lost for one check: the frame goes on and its failing Present is followed by a Reset
// (refused while lost); the next check reports not-reset, the frame resets with the kept
// parameters and draws again.
TEST_F(Graphics, LostDeviceRecoversThroughTheFrame) {
    ASSERT_TRUE(d3d9_test_lose_device(real, 1));
    for (int frame = 0; frame < 3; ++frame) {
        queue_frame();
        graphics_frame();
    }
    const std::vector<std::string> frame = {"Clear(0,null,1,0xFF000000,0)", "BeginScene()",
                                            "DrawIndexedPrimitiveUP(4,0,4,2,ptr,101,28)", "EndScene()",
                                            "Present(null,null,null,null)"};
    std::vector<std::string> want = {"TestCooperativeLevel()"};
    want.insert(want.end(), frame.begin(), frame.end());
    want.push_back("Reset(ptr)");
    want.push_back("TestCooperativeLevel()");
    want.push_back("Reset(ptr)");
    want.insert(want.end(), frame.begin(), frame.end());
    want.push_back("TestCooperativeLevel()");
    want.insert(want.end(), frame.begin(), frame.end());
    EXPECT_EQ(frame_calls(), want);
    std::vector<HRESULT> resets;
    for (const test::DeviceCall& c : rec->calls()) {
        if (c.name != "Reset") continue;
        resets.push_back(c.result);
        EXPECT_EQ(std::memcmp(&c.params, &graphics_state().present_params, sizeof c.params), 0);
    }
    EXPECT_EQ(resets, (std::vector<HRESULT>{D3DERR_DEVICELOST, D3D_OK}));
    EXPECT_EQ(rec->calls()[1].result, D3DERR_DEVICELOST);  // the lost frame's Clear
    EXPECT_EQ(back_buffer_pixel(20, 20), 0xFF00FF00u);
}

TEST_F(Graphics, RequestedScreenshotIsWrittenByTheFrame) {
    test::TempDir dir;
    screenshot_request(dir.path().c_str());
    EXPECT_EQ(graphics_state().screenshot_pending, 1);
    queue_frame();
    graphics_frame();
    EXPECT_EQ(graphics_state().screenshot_pending, 0);
    std::string bmp = test::read_file(dir.file("vv000000.bmp"));
    ASSERT_EQ(bmp.size(), 54u + 320 * 3 * 240);
    // The square's pixel (20, 20), in a bottom-up file: green.
    size_t at = 54 + (239 - 20) * 960 + 20 * 3;
    EXPECT_EQ(bmp.substr(at, 3), std::string("\x00\xFF\x00", 3));
}

TEST(GraphicsSetup, FullScreenAndNegativeSizes) {
    test::TempDir dir;
    test::write_file(dir.file("KESTOR.TXT"), "FULLSCREEN 1\n");
    settings_load(dir.file("KESTOR.TXT").c_str());
    screen_size_set(200, 100);
    HWND window = test::make_window(200, 100);
    graphics_init(window, -200, -100);
    const D3DPRESENT_PARAMETERS& p = graphics_state().present_params;
    EXPECT_EQ(graphics_state().fullscreen, 1);
    EXPECT_EQ(p.BackBufferWidth, 200u);
    EXPECT_EQ(p.BackBufferHeight, 100u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(p.Windowed, 0);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 60u);
    graphics_frame();
    graphics_shutdown();
    DestroyWindow(window);
    settings_load("no-such-settings-file.txt");
}

// With no display at all the window cannot exist, every device attempt fails, and the
// program ends with the message and exit code 1.
TEST(GraphicsSetup, NoDisplayEndsWithTheDirectXMessage) {
    test::TempDir runtime;
    test::ProcessOptions options;
    options.env = {{"XDG_RUNTIME_DIR", runtime.path()}};
    options.timeout_ms = 20000;
    test::ProcessResult r = test::run_process({"/usr/bin/env", "-u", "SDL_VIDEODRIVER", "-u", "DISPLAY",
                                               "-u", "WAYLAND_DISPLAY", test::exe_path()},
                                              options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("DirectX9が起動できません。"), std::string::npos) << r.err;
}

}  // namespace
