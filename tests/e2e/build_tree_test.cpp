// The program's folder in the build tree as a user meets it: data/ and KESTOR.TXT are
// copies that configuring never overwrites (a fresh tree configured by the real CMake), and
// data/texture/ holds the sample pack that the build wrote with pakro-pack, which the
// framework's pack loader reads from the program's folder.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9_test.h"
#include "render/graphics.h"
#include "resources/texture_pack.h"
#include "resources/texture_registry.h"
#include "sprites/quad_kind.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

void configure(const std::string& tree) {
    test::ProcessOptions options;
    options.timeout_ms = 120000;
    const test::ProcessResult r = test::run_process(
        {PAKRO_CMAKE_COMMAND, "-S", PAKRO_SOURCE_DIR, "-B", tree, "-G", "Ninja", "-Wno-dev"}, options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

// A tree from before the copies had data/ as a link; configuring replaces the link, not
// what it points to. The copies then stay as the user leaves them.
TEST(BuildTree, DataAndSettingsAreCopiedWhenMissingAndKeptAfterwards) {
    test::TempDir tree, linked;
    test::write_file(linked.file("kept.txt"), "not the project's");
    fs::create_directory_symlink(linked.path(), tree.file("data"));
    configure(tree.path());
    // Asserted: the edits below must not reach a folder that is not the tree's own.
    ASSERT_FALSE(fs::is_symlink(tree.file("data")));
    EXPECT_TRUE(test::file_exists(linked.file("kept.txt")));
    EXPECT_TRUE(fs::is_directory(tree.file("data/texture")));
    const std::string picture = test::read_file(test::source_path("data/picture/sampledata.jpg"));
    EXPECT_TRUE(test::read_file(tree.file("data/picture/sampledata.jpg")) == picture);
    EXPECT_TRUE(test::read_file(tree.file("data/sozai/frame.png")) ==
                test::read_file(test::source_path("data/sozai/frame.png")));
    const std::string settings = test::read_file(test::source_path("KESTOR.TXT"));
    EXPECT_EQ(test::read_file(tree.file("KESTOR.TXT")), settings);

    test::write_file(tree.file("KESTOR.TXT"), "WIDTH 640\n");
    test::write_file(tree.file("data/picture/sampledata.jpg"), "the user's picture");
    fs::remove(tree.file("data/sozai/frame.png"));
    configure(tree.path());
    EXPECT_EQ(test::read_file(tree.file("KESTOR.TXT")), "WIDTH 640\n");
    EXPECT_EQ(test::read_file(tree.file("data/picture/sampledata.jpg")), "the user's picture");
    EXPECT_FALSE(test::file_exists(tree.file("data/sozai/frame.png")));
    EXPECT_TRUE(test::read_file(test::source_path("data/picture/sampledata.jpg")) == picture);
    EXPECT_EQ(test::read_file(test::source_path("KESTOR.TXT")), settings);
}

uint32_t texel(TextureEntry* e, int x, int y) {
    D3DLOCKED_RECT locked{};
    if (e->d3d_texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return 0;
    uint32_t v = static_cast<const uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x];
    e->d3d_texture->UnlockRect(0);
    return v;
}

TEST(BuildTree, TheSamplePackLoadsFromTheProgramsFolder) {
    IDirect3DDevice9* device = d3d9_test_create_device(64, 64, D3DFMT_X8R8G8B8);
    ASSERT_NE(device, nullptr);
    graphics_state().device = device;
    texture_registry_init();
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(fs::path(test::exe_path()).parent_path().c_str()), 0);
    texture_pack_load("sample.pak");
    ASSERT_EQ(chdir(previous), 0);

    // The pack holds the icons image unchanged, pixel for pixel.
    TextureEntry* icons = texture_find("icons");
    ASSERT_NE(icons, nullptr);
    test::Image image;
    ASSERT_TRUE(test::png_read(test::source_path("tools/sample_pack/icons.png"), &image));
    ASSERT_EQ(icons->tex_width, image.width);
    ASSERT_EQ(icons->tex_height, image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) ASSERT_EQ(texel(icons, x, y), image.at(x, y)) << x << "," << y;
    }
    // Its two crops are the halves of the image, each a 32 x 32 sprite.
    struct Want {
        const char* crop;
        float left;
        uint32_t aux;
    };
    for (const Want& want : {Want{"play", 0.0f, 0}, Want{"stop", 0.5f, 0x10}}) {
        SCOPED_TRACE(want.crop);
        CropEntry* crop = crop_find(want.crop);
        ASSERT_NE(crop, nullptr);
        EXPECT_EQ(crop->aux, want.aux);
        Sprite sprite{};
        crop_apply(&sprite, crop);
        const QuadSpriteData* q = quad_data(&sprite);
        EXPECT_EQ(q->texture, icons);
        EXPECT_EQ(q->width, 32.0f);
        EXPECT_EQ(q->height, 32.0f);
        EXPECT_EQ(q->tex_left, want.left);
        EXPECT_EQ(q->tex_right, want.left + 0.5f);
        EXPECT_EQ(q->tex_top, 0.0f);
        EXPECT_EQ(q->tex_bottom, 1.0f);
    }
    texture_registry_shutdown();
    graphics_state().device = nullptr;
    device->Release();
}

}  // namespace
