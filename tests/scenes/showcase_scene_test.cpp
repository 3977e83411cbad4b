// The showcase against the real device, texture loader and sprite pool: the material
// listing over a folder with a text file, a sub-folder, a PNG image and an image whose
// path is too long, and the frames of a scene that has no material.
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

}  // namespace
