// The texture registry on the real software device: loads from real image files, entries
// and names, marks released in stack order, and failures that leave the registry as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/d3d9/d3d9_test.h"
#include "resources/texture_registry.h"
#include "tests/support/support.h"

namespace {

// Releases one reference and reports how many are left.
ULONG references_after_release(IUnknown* object) { return object->Release(); }

// Each test gets its own small device, an initialised registry and an empty temporary folder, so
// counts and marks start from zero.
class TextureRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = d3d9_test_create_device(64, 64, D3DFMT_X8R8G8B8);
        ASSERT_NE(device, nullptr);
        texture_registry_init();
    }
    // The registry goes first because its entries hold textures made by the device. A fatal
    // failure in SetUp skips the test body but still brings gtest here, which is why the device
    // may be null.
    void TearDown() override {
        texture_registry_shutdown();
        if (device != nullptr) device->Release();
    }

    // A PNG of the given size in the temporary folder, addressed with backslashes as the
    // program's own paths are.
    std::string png(const std::string& name, int width, int height) {
        test::Image image;
        image.width = width;
        image.height = height;
        image.pixels.assign(static_cast<size_t>(width) * height, 0xFF336699u);
        // EXPECT is used because gtest's ASSERT macros need a function returning void. The file is
        // written under the unchanged path; only the returned copy gets backslashes.
        EXPECT_TRUE(test::png_write(dir.file(name), image, true));
        std::string path = dir.file(name);
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    // Counts by walking the next links, so a test can compare the list itself with the separately
    // kept count field.
    static int listed() {
        int n = 0;
        for (TextureEntry* e = texture_registry().textures; e != nullptr; e = e->next) ++n;
        return n;
    }

    IDirect3DDevice9* device = nullptr;
    test::TempDir dir;
};

TEST_F(TextureRegistryTest, LoadNamesTheEntryByBaseNameAndKeepsBothSizes) {
    // The temporary string from png() lives until the end of this statement, long enough for the
    // call. The name is cut at the first dot, not the last: "frame.01.png" becomes "frame".
    TextureEntry* e = texture_load(device, png("frame.01.png", 640, 480).c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "frame");
    EXPECT_EQ(e->hash, name_hash("frame"));
    EXPECT_EQ(e->image_width, 640);
    EXPECT_EQ(e->image_height, 480);
    // The sizes in the entry are compared with what the texture reports for level 0, then with
    // fixed numbers: 640 goes up to 1024 and 480 to 512.
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(e->d3d_texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(e->tex_width, static_cast<int32_t>(desc.Width));
    EXPECT_EQ(e->tex_height, static_cast<int32_t>(desc.Height));
    EXPECT_EQ(e->tex_width, 1024);  // default sides: the next powers of two
    EXPECT_EQ(e->tex_height, 512);
    // A load from a file makes a single level here, unlike the load from memory tested further
    // down.
    EXPECT_EQ(e->d3d_texture->GetLevelCount(), 1u);
    EXPECT_EQ(texture_find("frame"), e);
    // Lookup is case-sensitive, and a null name is answered with null.
    EXPECT_EQ(texture_find("Frame"), nullptr);
    EXPECT_EQ(texture_find(nullptr), nullptr);
}

TEST_F(TextureRegistryTest, FailedLoadIntoAnEmptyRegistryLeavesItEmpty) {
    // This file opens and starts with the PNG signature, but no image follows, so the load fails
    // while decoding. The second load fails earlier, for want of a file.
    test::write_file(dir.file("broken.png"), "\x89PNG\r\n\x1a\n truncated");
    std::string broken = dir.file("broken.png");
    EXPECT_EQ(texture_load(device, broken.c_str()), nullptr);
    EXPECT_EQ(texture_load(device, dir.file("missing.png").c_str()), nullptr);
    EXPECT_EQ(texture_registry().textures, nullptr);
    EXPECT_EQ(texture_registry().count, 0);
}

TEST_F(TextureRegistryTest, MarkReleasesWhatCameAfterItAndCountReturns) {
    TextureEntry* kept = texture_create(device, "kept", 8, 8, D3DFMT_A8R8G8B8);
    ASSERT_NE(kept, nullptr);
    // The starting value -1 is no possible count, so the check shows that registry_mark wrote the
    // mark. A mark is the entry count at that moment, here 1 for "kept".
    RegistryMark mark = -1;
    registry_mark(&mark);
    EXPECT_EQ(mark, 1);

    TextureEntry* loaded = texture_load(device, png("pic.png", 4, 4).c_str());
    ASSERT_NE(loaded, nullptr);
    // Neither a missing file nor a refused pixel format may leave a half-made entry: the count
    // stays at 2, for "kept" and "pic".
    EXPECT_EQ(texture_load(device, dir.file("none.png").c_str()), nullptr);
    EXPECT_EQ(texture_create(device, "refused", 8, 8, D3DFMT_R5G6B5), nullptr);
    EXPECT_EQ(texture_registry().count, 2);
    EXPECT_EQ(listed(), 2);

    IDirect3DTexture9* loaded_texture = loaded->d3d_texture;
    // The extra reference keeps the texture alive past the release, so its count can still be
    // read. If 0 are left after giving it back, the registry had dropped its own. The entry itself
    // must not be touched after the release.
    loaded_texture->AddRef();
    registry_release_to(&mark);
    EXPECT_EQ(references_after_release(loaded_texture), 0u);  // the registry let go of its own
    EXPECT_EQ(texture_registry().count, 1);
    EXPECT_EQ(listed(), 1);
    EXPECT_EQ(texture_registry().textures, kept);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_EQ(texture_find("pic"), nullptr);
    EXPECT_EQ(texture_find("kept"), kept);

    // A mark equal to the count releases nothing.
    registry_release_to(&mark);
    EXPECT_EQ(texture_find("kept"), kept);
}

TEST_F(TextureRegistryTest, MarkAboveTheCountReleasesNothing) {
    // The marks are used out of order on purpose: "a" and "b" give a mark of 2, releasing to 0
    // empties the list, and "c" brings the count to 1. The old mark must then not touch "c".
    RegistryMark stale = 0;
    texture_create(device, "a", 4, 4, D3DFMT_A8R8G8B8);
    texture_create(device, "b", 4, 4, D3DFMT_A8R8G8B8);
    registry_mark(&stale);  // 2
    RegistryMark base = 0;
    registry_release_to(&base);
    texture_create(device, "c", 4, 4, D3DFMT_A8R8G8B8);
    registry_release_to(&stale);  // out of order: 2 is above the count of 1
    EXPECT_EQ(texture_registry().count, 1);
    EXPECT_EQ(listed(), 1);
    EXPECT_NE(texture_find("c"), nullptr);
}

TEST_F(TextureRegistryTest, SameNameFindsTheOlderAndNothingAfterShutdown) {
    TextureEntry* older = texture_create(device, "twin", 4, 4, D3DFMT_A8R8G8B8);
    TextureEntry* newer = texture_create(device, "twin", 16, 8, D3DFMT_X8R8G8B8);
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->tex_width, 16);
    EXPECT_EQ(newer->tex_height, 8);
    // A created texture has no source image, so its image size stays 0 while its texture size is
    // set.
    EXPECT_EQ(newer->image_width, 0);
    EXPECT_EQ(texture_find("twin"), older);
    // TearDown shuts the registry down once more, so this test also runs shutdown on a registry
    // that is already empty.
    texture_registry_shutdown();
    EXPECT_EQ(texture_find("twin"), nullptr);
    EXPECT_EQ(texture_registry().count, 0);
    EXPECT_EQ(texture_registry().textures, nullptr);
}

TEST_F(TextureRegistryTest, MemoryLoadKeepsTheGivenNameAndBuildsTheFullChain) {
    // Only the file is wanted here, so the returned path is dropped; the bytes are read back from
    // the same folder.
    png("mem.png", 16, 4);
    const std::string bytes = test::read_file(dir.file("mem.png"));
    TextureEntry* e = texture_load_memory(device, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                          "in.memory");
    ASSERT_NE(e, nullptr);
    // A name given by the caller is kept whole, dot included, while a name taken from a path is
    // cut.
    EXPECT_STREQ(e->name, "in.memory");
    EXPECT_EQ(e->tex_width, 16);
    EXPECT_EQ(e->tex_height, 4);
    EXPECT_EQ(e->image_width, 0);
    // The five levels are 16x4, 8x2, 4x1, 2x1 and 1x1; the shorter side stays at 1 while the
    // longer goes on halving.
    EXPECT_EQ(e->d3d_texture->GetLevelCount(), 5u);  // 16x4 down to 1x1
    // Ten bytes hold the 8-byte signature and little more, so decoding fails and the count stays
    // at 1.
    EXPECT_EQ(texture_load_memory(device, bytes.data(), 10, "short"), nullptr);
    EXPECT_EQ(texture_registry().count, 1);
}

}  // namespace

namespace {

// An entry held by others takes a texture loaded after it; releasing the newer entry then
// frees the old texture, and names are found where they now are (also two of one name).
TEST_F(TextureRegistryTest, SwappedEntriesKeepTheirPlacesAndNamesAreFoundWhereTheyAre) {
    struct Case {
        const char* kept_file;
        const char* new_file;
    };
    // The second pair gives two entries named "same", since both file names are cut at their first
    // dot. Lookup by name alone could not tell those entries apart.
    for (const Case& c : {Case{"shown.png", "dropped.png"}, Case{"same.png", "same.jpg.png"}}) {
        TextureEntry* kept = texture_load(device, png(c.kept_file, 8, 4).c_str());
        RegistryMark before;
        registry_mark(&before);
        TextureEntry* loaded = texture_load(device, png(c.new_file, 32, 16).c_str());
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(loaded, nullptr);
        IDirect3DTexture9* new_texture = loaded->d3d_texture;
        new_texture->AddRef();
        // The name is copied because the loaded entry is gone after the release below.
        const std::string new_name = loaded->name;
        // The swap exchanges texture, name, hash and sizes but leaves both entries at their places
        // in the list. The release therefore drops the newer entry, which by then carries the
        // older texture.
        texture_entries_swap(kept, loaded);
        registry_release_to(&before);
        EXPECT_EQ(texture_registry().textures, kept);
        EXPECT_EQ(kept->next, nullptr);
        EXPECT_EQ(kept->d3d_texture, new_texture);
        EXPECT_EQ(kept->image_width, 32);
        EXPECT_EQ(kept->tex_height, 16);
        EXPECT_EQ(kept->name, new_name);
        EXPECT_EQ(kept->hash, name_hash(new_name.c_str()));
        EXPECT_EQ(texture_find(new_name.c_str()), kept);
        // With two equal names there is no old name left that should be missing, so this is
        // checked for the first pair only.
        if (new_name != "same") {
            EXPECT_EQ(texture_find("shown"), nullptr);
        }
        EXPECT_EQ(references_after_release(new_texture), 1u);  // the entry's own
        // Starts the next pair with an empty registry; otherwise the entry kept here would still
        // be in the list and be found first.
        texture_registry_shutdown();
        texture_registry_init();
    }
}

}  // namespace
