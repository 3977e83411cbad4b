// The showcase against the real device, texture loader and sprite pool: the material
// listing over a folder with a text file, a sub-folder, a PNG image and an image whose
// path is too long, the frames of a scene that has no material, and whole frames drawn at
// every thread count of the device.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/window.h"
#include "render/graphics.h"
#include "resources/texture_registry.h"
#include "scenes/showcase.h"
#include "sprites/sprite_pool.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/text.h"
#include "sprites/draw_list.h"
#include "tests/platform/d3d9_support.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

// A program folder in a temporary place, made the current directory for the test.
class ShowcaseSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::create_directories(root_.file("data/sozai"));
        fs::create_directories(root_.file("data/picture"));
        ASSERT_EQ(chdir(root_.path().c_str()), 0);
        screen_size_set(800, 600);
        ASSERT_EQ(window_create(nullptr, window_proc), 1);
        graphics_init(window_slot(0).window, 800, 600);
        ASSERT_NE(graphics_device(), nullptr);
        scene_ = ShowcaseScene{};
        std::string dir = root_.path() + "/";
        for (char& c : dir) c = c == '/' ? '\\' : c;
        ASSERT_LT(dir.size(), sizeof(scene_.exe_dir));
        std::strcpy(scene_.exe_dir, dir.c_str());
        registry_mark(&scene_.release_mark);
        scene_.stretch = 1.0f;
        scene_.tint = 0xFFFFFFFFu;
    }
    void TearDown() override {
        registry_release_to(&scene_.release_mark);
        material_list_free(&scene_);
        graphics_shutdown();
        DestroyWindow(window_slot(0).window);
        window_clear_handle(0);
        fs::current_path(previous_);
    }

    test::TempDir root_;
    fs::path previous_;
    ShowcaseScene scene_;
};

TEST_F(ShowcaseSceneTest, ListingKeepsOnlyTheImageAndLeavesOneTextureLoaded) {
    test::write_file(root_.file("data/sozai/a_notes.txt"), "not an image\n");
    fs::create_directories(root_.file("data/sozai/b_folder.png"));
    fs::copy_file(test::source_path("data/sozai/frame.png"), root_.file("data/sozai/c_frame.png"));
    // An image whose path would not fit the path buffer is left out rather than cut.
    const std::string long_name = "d_" + std::string(240, 'x') + ".png";
    fs::copy_file(test::source_path("data/sozai/frame.png"), root_.file("data/sozai/" + long_name));
    const int32_t before = texture_registry().count;

    material_list_build(&scene_);

    ASSERT_EQ(scene_.material_count, 1);
    const MaterialEntry* entry = scene_.materials;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id, 0);
    EXPECT_STREQ(entry->name, "c_frame.png");
    EXPECT_EQ(std::string(entry->path), std::string(scene_.exe_dir) + "data\\sozai\\c_frame.png");
    EXPECT_EQ(entry->next, nullptr);
    ASSERT_NE(entry->texture, nullptr);
    EXPECT_EQ(entry->texture->image_width, 1024);
    EXPECT_EQ(entry->texture->image_height, 768);
    EXPECT_EQ(texture_registry().count, before + 1);  // the listing's test loads are gone
}

TEST_F(ShowcaseSceneTest, NoMaterialDrawsOnlyTheOverlayRectangle) {
    test::write_file(root_.file("data/sozai/readme.txt"), "nothing to show\n");
    fs::copy_file(test::source_path("data/picture/sampledata.jpg"),
                  root_.file("data/picture/sampledata.jpg"));
    material_list_build(&scene_);
    EXPECT_EQ(scene_.materials, nullptr);

    uint8_t* work = reinterpret_cast<uint8_t*>(&scene_);
    for (int frame = 0; frame < SHOWCASE_CYCLE_FRAMES; ++frame) {
        EXPECT_EQ(showcase_update(work, 0), 0);
        ASSERT_EQ(sprite_used_count(), 1) << "frame " << frame;
        graphics_frame();
    }
    EXPECT_NE(scene_.picture, nullptr);  // loaded, but nothing to frame it
}

// Frames of every kind (fade, caption over the dimmer, picture, stretch, shift and
// rotation, fade out), each drawn with its caption at every thread count.
TEST_F(ShowcaseSceneTest, FramesAreTheSameAtEveryThreadCount) {
    fs::copy_file(test::source_path("data/sozai/frame.png"), root_.file("data/sozai/frame.png"));
    fs::copy_file(test::source_path("data/picture/sampledata.jpg"),
                  root_.file("data/picture/sampledata.jpg"));
    material_list_build(&scene_);
    ASSERT_NE(scene_.materials, nullptr);
    IDirect3DDevice9* device = graphics_device();
    uint8_t* work = reinterpret_cast<uint8_t*>(&scene_);
    const int shown[] = {10, 100, 300, 415, 507, 816};
    int drawn = 0;
    for (int frame = 1; frame <= 816; ++frame) {
        showcase_update(work, 0);
        if (frame == shown[drawn]) {
            ++drawn;
            const char* caption = showcase_caption(scene_.phase);
            sprite_update_all();
            draw_list_build();
            d3dtest::at_every_thread_count([&] {
                device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
                device->BeginScene();
                draw_list_render_layers(0, 8);
                if (caption != nullptr) text_draw_string(caption, 40, 500, CAPTION_COLOR);
                device->EndScene();
                return d3dtest::read_target(device);
            });
        }
        sprite_release_transients();
        text_buffer_rewind(frame_text_buffer());
    }
    EXPECT_EQ(drawn, 6);
}

}  // namespace
