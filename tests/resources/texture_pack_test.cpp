// Texture packs on the real software device: packs written by the pakro-pack tool load
// back (textures, crops, crop_apply), chunks scramble and decode alike, unknown headers
// are not skipped by their size, and damaged packs load what is sound and nothing else.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "render/graphics.h"
#include "resources/texture_pack.h"
#include "resources/texture_registry.h"
#include "sprites/quad_kind.h"
#include "tests/support/support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds pack files byte by byte, reads them with texture_pack_read and checks which textures and
// crops reach the registry. The builders nest: texture_body and crop_body lay out a body, chunk
// puts a keyed header before it, and append joins chunks into a pack that write_pack stores in the
// fixture's folder. Integers are stored low byte first. The registry keeps its entries from one
// read to the next, so tests that need a fresh start shut it down and initialise it again. The
// last tests run the pakro-pack tool as a process and check its exit code and output.
void put32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_float(Bytes* b, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(b, bits);
}
void append(Bytes* b, const Bytes& more) { b->insert(b->end(), more.begin(), more.end()); }

// The header is 8 bytes: the kind XOR the key, then the size in plain form. The size is passed
// apart from the body so that a test can state a size the body does not have.
Bytes chunk(uint32_t kind, const Bytes& body, uint32_t size_field) {
    Bytes c;
    put32(&c, kind ^ PACK_KEY);
    put32(&c, size_field);
    append(&c, body);
    return c;
}
Bytes chunk(uint32_t kind, const Bytes& body) { return chunk(kind, body, static_cast<uint32_t>(body.size())); }

// The stored form of image bytes: the k-th byte XOR the low byte of key + k + 1.
Bytes scrambled(const std::string& image) {
    Bytes out;
    for (size_t k = 0; k < image.size(); ++k) {
        // k counts from the first byte of this image, not from the start of the file, so the same
        // image is stored alike in every chunk. Only the low byte of the sum is used, so the mask
        // repeats every 256 bytes.
        out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(image[k]) ^ ((PACK_KEY + k + 1) & 0xFF)));
    }
    return out;
}

// A texture body; the offsets and size may be overridden to damage it.
Bytes texture_body(const std::string& name, const std::string& image, int64_t name_offset = -1,
                   int64_t data_offset = -1, int64_t data_size = -1) {
    Bytes b;
    // Offsets count from the start of the body. Three 4-byte fields come first, so the name starts
    // at 12 and the data follows its zero: for "good" the data offset is 12 + 4 + 1 = 17. A
    // negative override keeps the sound value, which is why the parameters are 64-bit: they can
    // still carry any 32-bit offset, such as 0xFFFFFFF0.
    const uint32_t n = 12;
    const uint32_t d = n + static_cast<uint32_t>(name.size()) + 1;
    put32(&b, name_offset < 0 ? n : static_cast<uint32_t>(name_offset));
    put32(&b, data_offset < 0 ? d : static_cast<uint32_t>(data_offset));
    put32(&b, data_size < 0 ? static_cast<uint32_t>(image.size()) : static_cast<uint32_t>(data_size));
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    append(&b, scrambled(image));
    return b;
}

struct CropRecord {
    uint32_t name_offset, texture_offset;
};

// A crop body with one record per name, all on texture "tex"; count and offsets may be
// overridden to damage it.
Bytes crop_body(const std::vector<std::string>& names, int64_t count = -1, int64_t bad_offset = -1) {
    Bytes texts;
    std::vector<CropRecord> records;
    // The texts follow a 4-byte count and 32 bytes a record. For the names "a" and "b" they start
    // at 4 + 64 = 68: "tex" lies at 68, "a" at 72 and "b" at 74. The start depends on the real
    // number of names, not on an overridden count.
    const uint32_t start = 4 + 32 * static_cast<uint32_t>(names.size());
    const uint32_t tex_at = start;
    texts.insert(texts.end(), {'t', 'e', 'x', 0});
    for (const std::string& n : names) {
        records.push_back({start + static_cast<uint32_t>(texts.size()), tex_at});
        texts.insert(texts.end(), n.begin(), n.end());
        texts.push_back(0);
    }
    Bytes b;
    put32(&b, count < 0 ? static_cast<uint32_t>(names.size()) : static_cast<uint32_t>(count));
    for (size_t i = 0; i < records.size(); ++i) {
        // Only the last record gets the bad offset. With the names "a" and "b" the first record
        // stays sound, so an empty crop list afterwards shows that one bad record drops the whole
        // chunk.
        bool damaged = bad_offset >= 0 && i + 1 == records.size();
        put32(&b, damaged ? static_cast<uint32_t>(bad_offset) : records[i].name_offset);
        put32(&b, records[i].texture_offset);
        put32(&b, name_hash(names[i].c_str()));
        put32(&b, 7);
        put_float(&b, 0.0f);
        put_float(&b, 0.0f);
        put_float(&b, 0.5f);
        put_float(&b, 0.5f);
    }
    append(&b, texts);
    return b;
}

Bytes good(const std::string& png) { return chunk(PACK_TAG_TEXTURE, texture_body("good", png)); }

class TexturePackTest : public ::testing::Test {
protected:
    // texture_pack_read takes no device, so the fixture puts its own in graphics_state() before
    // the registry is initialised. The small PNG made here is the image inside the hand-built
    // packs.
    void SetUp() override {
        device_ = d3d9_test_create_device(64, 64, D3DFMT_X8R8G8B8);
        ASSERT_NE(device_, nullptr);
        graphics_state().device = device_;
        texture_registry_init();
        test::Image image;
        image.width = 16;
        image.height = 8;
        // Each pixel gets its own value, so a shifted or swapped texel is noticed. The largest,
        // 127 * 0x010203 = 0x7FFF7D, stays within 24 bits and leaves the alpha byte at 0xFF.
        for (int i = 0; i < 16 * 8; ++i) image.pixels.push_back(0xFF000000u | (i * 0x010203u));
        ASSERT_TRUE(test::png_write(dir_.file("small.png"), image, false));
        png_ = test::read_file(dir_.file("small.png"));
    }
    // The textures belong to the device, so the registry is emptied while the device still exists,
    // and the global pointer is cleared before the device is released so that it never dangles.
    void TearDown() override {
        texture_registry_shutdown();
        crop_table_release();
        graphics_state().device = nullptr;
        device_->Release();
    }


    std::string write_pack(const Bytes& bytes) {
        std::string path = dir_.file("test.pak");
        test::write_file(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    // The names come in list order, which the tests compare with the order of the chunks in the
    // pack; a duplicate appears as often as it was loaded.
    static std::vector<std::string> texture_names() {
        std::vector<std::string> names;
        for (TextureEntry* e = texture_registry().textures; e; e = e->next) names.push_back(e->name);
        return names;
    }
    static std::vector<std::string> crop_names() {
        std::vector<std::string> names;
        for (CropEntry* c = texture_registry().crops; c; c = c->next) names.push_back(c->name);
        return names;
    }
    // Pitch is in bytes and may exceed the width of a row, hence the division by 4 to step in
    // 32-bit texels. A failed lock returns 0, which differs from the opaque pixels of the small
    // image.
    static uint32_t texel(TextureEntry* e, int x, int y) {
        D3DLOCKED_RECT locked{};
        if (e->d3d_texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return 0;
        uint32_t v = static_cast<const uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x];
        e->d3d_texture->UnlockRect(0);
        return v;
    }

    IDirect3DDevice9* device_ = nullptr;
    test::TempDir dir_;
    std::string png_;
};

TEST_F(TexturePackTest, PackFromTheToolRoundTrips) {
    test::Image wide;
    wide.width = 256;
    wide.height = 128;
    for (int y = 0; y < 128; ++y) {
        // x goes into bits 16 to 23 and 2 * y, at most 254, into the low byte, so no two pixels
        // are equal and an exchange of x and y shows. The alpha of 0x80 checks that translucent
        // pixels come through unchanged.
        for (int x = 0; x < 256; ++x) wide.pixels.push_back(0x80000000u | (x << 16) | (y << 1));
    }
    // The name has two dots on purpose: the tool must name the texture "wide", up to the first
    // dot, while the other image gets its name from the "icon=" prefix.
    ASSERT_TRUE(test::png_write(dir_.file("wide.v2.png"), wide, true));
    test::write_file(dir_.file("crops.txt"),
                     "# crop texture u v du dv aux\n"
                     "left  wide 0.25 0 0.5 1 0x2A\n"
                     "\n"
                     "dot   icon 0 0 1 1   # aux left out\n");
    std::string pack = dir_.file("ui.pak");
    test::ProcessOptions options;
    options.timeout_ms = 10000;
    test::ProcessResult r = test::run_process({test::binary_path("tools/pakro-pack"), pack, "--crops",
                                               dir_.file("crops.txt"), dir_.file("wide.v2.png"),
                                               "icon=" + dir_.file("small.png")},
                                              options);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    texture_pack_read(pack.c_str(), PACK_KEY);
    EXPECT_EQ(texture_names(), (std::vector<std::string>{"wide", "icon"}));
    TextureEntry* t = texture_find("wide");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tex_width, 256);
    EXPECT_EQ(t->tex_height, 128);
    for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {17, 99}, {255, 127}}) {
        EXPECT_EQ(texel(t, x, y), wide.at(x, y)) << x << "," << y;
    }

    CropEntry* left = crop_find("left");
    ASSERT_NE(left, nullptr);
    EXPECT_STREQ(left->texture_name, "wide");
    EXPECT_EQ(left->hash, name_hash("left"));
    EXPECT_EQ(left->aux, 42u);
    EXPECT_EQ(crop_find("dot")->aux, 0u);
    EXPECT_EQ(crop_find("Left"), nullptr);

    Sprite sprite{};
    QuadSpriteData* q = quad_data(&sprite);
    q->x = 5;
    q->color = 0xFF112233u;
    crop_apply_by_name(&sprite, "left");
    // The crop gives a corner and an extent, and the sprite gets edges and a size in pixels: right
    // is 0.25 + 0.5 = 0.75, width is 0.5 * 256 = 128 and height is 1 * 128 = 128.
    EXPECT_EQ(q->width, 128.0f);
    EXPECT_EQ(q->height, 128.0f);
    EXPECT_EQ(q->tex_left, 0.25f);
    EXPECT_EQ(q->tex_top, 0.0f);
    EXPECT_EQ(q->tex_right, 0.75f);
    EXPECT_EQ(q->tex_bottom, 1.0f);
    EXPECT_EQ(q->texture, t);
    EXPECT_EQ(q->x, 5.0f);  // what a crop does not give stays
    EXPECT_EQ(q->color, 0xFF112233u);

    // Loading the pack again lists its crops twice; the older one is found.
    texture_pack_read(pack.c_str(), PACK_KEY);
    // Reading a pack adds to the crop list without replacing entries of the same name. The lookup
    // returns the first match, so the pointer taken before the second read is still the one found.
    EXPECT_EQ(crop_names(), (std::vector<std::string>{"left", "dot", "left", "dot"}));
    EXPECT_EQ(crop_find("left"), left);
}

TEST_F(TexturePackTest, CropsWithoutTextureOrHashLeaveTheSpriteAlone) {
    crop_add("ghost", "not-loaded", name_hash("ghost"), 0, 0, 0, 1, 1);
    crop_add("misfiled", "any", name_hash("other"), 0, 0, 0, 1, 1);
    Sprite sprite{};
    // The width of 3 is a mark: after a crop whose texture is not loaded, an unknown name, a null
    // crop and a null sprite it must still be there.
    quad_data(&sprite)->width = 3;
    crop_apply_by_name(&sprite, "ghost");
    crop_apply_by_name(&sprite, "absent");
    crop_apply(&sprite, nullptr);
    crop_apply(nullptr, crop_find("ghost"));
    EXPECT_EQ(quad_data(&sprite)->width, 3.0f);
    EXPECT_EQ(quad_data(&sprite)->texture, nullptr);
    EXPECT_NE(crop_find("ghost"), nullptr);
    EXPECT_EQ(crop_find("misfiled"), nullptr);  // its stored hash is not its name's
    EXPECT_EQ(crop_find(nullptr), nullptr);
    // A later crop of the name with the right hash is the one found.
    CropEntry* filed = crop_add("misfiled", "any", name_hash("misfiled"), 1, 0, 0, 1, 1);
    crop_add("misfiled", "any", name_hash("misfiled"), 2, 0, 0, 1, 1);
    EXPECT_EQ(crop_find("misfiled"), filed);
}

// A pack file beyond the limit is refused before any of it is read: here a sparse file
// whose first chunk is a sound texture.
TEST_F(TexturePackTest, PackBeyondTheFileLimitIsRefusedUnread) {
    std::string path = write_pack(good(png_));
    // truncate lengthens the file to one byte over the limit without writing the added bytes. The
    // sound chunk stays at the front, so a reader that looked at the size too late would already
    // have listed "good".
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(PACK_FILE_MAX + 1)), 0);
    texture_pack_read(path.c_str(), PACK_KEY);
    EXPECT_EQ(texture_names(), std::vector<std::string>{});
}

TEST_F(TexturePackTest, IdenticalChunksDecodeAlikeAndUnknownHeadersAreNotSkipped) {
    Bytes pack = chunk(PACK_TAG_TEXTURE, texture_body("same", png_));
    append(&pack, chunk(PACK_TAG_TEXTURE, texture_body("same", png_)));
    // An unknown tag whose size says 100, followed at once by a texture chunk.
    Bytes unknown;
    put32(&unknown, 0x4B4E554Au ^ PACK_KEY);
    put32(&unknown, 100);
    // Reading must resume right after the 8 bytes of this header. A reader that trusted the 100
    // would land inside the next chunk and miss "after".
    append(&pack, unknown);
    append(&pack, chunk(PACK_TAG_TEXTURE, texture_body("after", png_)));
    texture_pack_read(write_pack(pack).c_str(), PACK_KEY);
    ASSERT_EQ(texture_names(), (std::vector<std::string>{"same", "same", "after"}));
    TextureEntry* a = texture_registry().textures;
    TextureEntry* b = a->next;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(texel(a, x, y), texel(b, x, y));
            ASSERT_EQ(texel(a, x, y), 0xFF000000u | ((y * 16 + x) * 0x010203u));
        }
    }
    // Read with another key nothing is recognised.
    texture_registry_shutdown();
    texture_registry_init();
    // The key hides the tags in the headers, so with one bit of it changed no header matches a
    // known kind and nothing is loaded. The read of a missing file below only has to return.
    texture_pack_read(write_pack(pack).c_str(), PACK_KEY ^ 1);
    EXPECT_TRUE(texture_names().empty());
    texture_pack_read(dir_.file("missing.pak").c_str(), PACK_KEY);
}

// The loader builds a path relative to the current directory, so the test moves the whole process
// into its own folder and goes back before checking the result. The two names that cannot load
// come first, to show that they do not disturb the load that follows.
TEST_F(TexturePackTest, LoadReadsFromTheDataFolderOfTheCurrentDirectory) {
    std::filesystem::create_directories(dir_.file("data/texture"));
    test::write_file(dir_.file("data/texture/one.pak"),
                     [&] { Bytes b = good(png_); return std::string(b.begin(), b.end()); }());
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    texture_pack_load(std::string(300, 'x').c_str());  // does not fit the path: nothing read
    texture_pack_load("missing.pak");
    texture_pack_load("one.pak");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(texture_names(), (std::vector<std::string>{"good"}));
}

// One row of the damage table: make builds the pack around the given PNG, and the two lists are
// the names expected afterwards, in list order. make is a plain function pointer, so the builders
// cannot capture anything.
struct Damage {
    const char* label;
    Bytes (*make)(const std::string& png);
    std::vector<std::string> textures;
    std::vector<std::string> crops;
};

Bytes then_after(Bytes b, const std::string& png) {
    append(&b, chunk(PACK_TAG_TEXTURE, texture_body("after", png)));
    return b;
}
// The damaged chunk stands between two sound ones. "good" shows that earlier work is kept, and
// "after" appears only if the reader still finds the next header from the size field of the
// damaged chunk.
Bytes with(const std::string& png, const Bytes& damaged) {
    Bytes b = good(png);
    append(&b, damaged);
    return then_after(b, png);
}

// Two outcomes are told apart. Where the file ends too early for a header or for the stated size,
// reading stops and only "good" remains; where the size holds but the contents do not, that chunk
// alone is dropped and "after" still loads. The overflowing crop count is chosen to wrap:
// 0x08000001 * 32 is 0x100000020, which in 32 bits is just 32 and would seem to fit.
const Damage DAMAGES[] = {
    {"truncated header",
     [](const std::string& png) { Bytes b = good(png); b.insert(b.end(), {1, 2, 3, 4, 5}); return b; },
     {"good"}, {}},
    {"truncated body",
     [](const std::string& png) {
         Bytes b = good(png);
         Bytes body = texture_body("cut", png);
         body.resize(body.size() / 2);
         // The size field states twice the bytes that follow, so the body runs past the end of the
         // file.
         append(&b, chunk(PACK_TAG_TEXTURE, body, static_cast<uint32_t>(body.size() * 2)));
         return b;
     },
     {"good"}, {}},
    {"body size beyond the file",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_TEXTURE, {}, 0xFFFFFFF0u)); },
     {"good"}, {}},
    {"texture body shorter than its fields",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_TEXTURE, {1, 2, 3})); },
     {"good", "after"}, {}},
    {"name offset past the body",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_TEXTURE, texture_body("bad", png, 100000))); },
     {"good", "after"}, {}},
    {"name without its end inside the body",
     [](const std::string& png) {
         Bytes body = texture_body("bad", png, -1, -1, 0);
         body.resize(12 + 3);  // the name's zero and the data are cut off
         return with(png, chunk(PACK_TAG_TEXTURE, body));
     },
     {"good", "after"}, {}},
    {"name whose end lies in the data and is scrambled away",
     [](const std::string& png) {
         // Stored, the data's first byte is the name's zero; plain, no byte of it is zero.
         Bytes body;
         // The name starts at 12 and the data at 15, with no zero between them. A reader that
         // looked for the name's end before decoding would find the zero at 15, decode over it,
         // and then read the name on into the image and past it.
         put32(&body, 12);
         put32(&body, 15);
         put32(&body, 16);
         body.insert(body.end(), {'b', 'a', 'd'});
         append(&body, scrambled(std::string(16, 'A')));
         body[15] = 0;
         return with(png, chunk(PACK_TAG_TEXTURE, body));
     },
     {"good", "after"}, {}},
    {"data past the body",
     [](const std::string& png) {
         // One byte more than the image has, the smallest overrun: the data would end one byte
         // past the body.
         return with(png, chunk(PACK_TAG_TEXTURE, texture_body("bad", png, -1, -1, png.size() + 1)));
     },
     {"good", "after"}, {}},
    {"data offset past the body",
     [](const std::string& png) {
         // 0xFFFFFFF0 + 16 wraps to 0 in 32 bits, so a bounds check on the plain sum would accept
         // it.
         return with(png, chunk(PACK_TAG_TEXTURE, texture_body("bad", png, -1, 0xFFFFFFF0, 16)));
     },
     {"good", "after"}, {}},
    {"image that does not decode",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_TEXTURE, texture_body("bad", "not an image"))); },
     {"good", "after"}, {}},
    {"crop count beyond the body",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, crop_body({"a"}, 1000))); },
     {"good", "after"}, {}},
    {"crop count that overflows",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, crop_body({"a"}, 0x08000001))); },
     {"good", "after"}, {}},
    {"one crop text past the body",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, crop_body({"a", "b"}, -1, 5000))); },
     {"good", "after"}, {}},
    {"crop body without a count",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, {1, 0})); },
     {"good", "after"}, {}},
    {"crop text of the longest length",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, crop_body({"a", std::string(CROP_TEXT_MAX, 'n')}))); },
     {"good", "after"}, {"a", std::string(CROP_TEXT_MAX, 'n')}},
    {"crop text one longer than the longest",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, crop_body({"a", std::string(CROP_TEXT_MAX + 1, 'n')}))); },
     {"good", "after"}, {}},
    {"sound crops between sound textures",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, crop_body({"a", "b"}))); },
     {"good", "after"}, {"a", "b"}},
};

// Packs the fuzzer found faults with, kept as they were found: each reads without a
// fault (the sanitizer build checks every access) and leaves a consistent registry.
TEST_F(TexturePackTest, FuzzFindingsAreReadSafely) {
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(test::source_path("tests/data/fuzz/texture_pack"))) {
        SCOPED_TRACE(entry.path().string());
        ++files;
        texture_pack_read(entry.path().c_str(), PACK_KEY);
        int listed = 0;
        for (TextureEntry* e = texture_registry().textures; e != nullptr; e = e->next) ++listed;
        // The stored count must agree with the list itself, so an entry that was dropped halfway
        // through a load must not be left in just one of them.
        EXPECT_EQ(listed, texture_registry().count);
        texture_registry_shutdown();
        crop_table_release();
        texture_registry_init();
    }
    // An empty folder would let the loop pass without reading anything.
    EXPECT_GT(files, 0);
}

TEST_F(TexturePackTest, DamagedPacksLoadWhatIsSound) {
    // The registry and the crop table are emptied after each row, so the names compared come from
    // that row's pack alone.
    for (const Damage& d : DAMAGES) {
        SCOPED_TRACE(d.label);
        texture_pack_read(write_pack(d.make(png_)).c_str(), PACK_KEY);
        EXPECT_EQ(texture_names(), d.textures);
        EXPECT_EQ(crop_names(), d.crops);
        texture_registry_shutdown();
        crop_table_release();
        texture_registry_init();
    }
}

}  // namespace

namespace {

// Each refusal names what is wrong and where, ends with 1 and writes nothing.
TEST(PackWriter, RefusesBadInputAndWritesNothing) {
    test::TempDir dir;
    test::Image image;
    image.width = 8;
    image.height = 4;
    image.pixels.assign(32, 0xFF336699u);
    ASSERT_TRUE(test::png_write(dir.file("good.png"), image, false));
    const std::string png = test::read_file(dir.file("good.png"));
    test::write_file(dir.file("other.png"), png);
    // The PNG's final chunk is 12 bytes long, so cutting 20 also takes the end of the chunk before
    // it. The file still starts like a sound PNG, so the damage shows only when it is read to the
    // end.
    test::write_file(dir.file("cut.png"), png.substr(0, png.size() - 20));
    test::write_file(dir.file("text.png"), "bytes of some image");
    test::write_file(dir.file("anim.gif"), "GIF89a\x01\x00\x01\x00\x00\x00\x00;");
    std::filesystem::create_directory(dir.file("folder"));
    struct Case {
        std::string crops;  // empty: no crop list
        std::vector<std::string> images;
        std::string message;
        // The default lets most rows leave the output out. A row names one only when the output
        // path itself is the reason for the refusal.
        const char* output = "out.pak";
    } cases[] = {
        {"ok good 0 0 1 1\nbad good zero 0 1 1\n", {"good.png"}, "crops.txt:2: u, v, du and dv must be numbers"},
        {"short good 0 0 1\n", {"good.png"}, "crops.txt:1: expected"},
        {"neg good 0 0 1 1 -1\n", {"good.png"}, "crops.txt:1: aux must be"},
        {"big good 0 0 1 1 0x100000000\n", {"good.png"}, "crops.txt:1: aux must be"},
        {"wide good -0.5 0 1.5 1\n", {"good.png"}, "crops.txt:1: crop 'wide' reaches outside its texture"},
        {"low good 0 0.5 1 0.75\n", {"good.png"}, "crops.txt:1: crop 'low' reaches outside its texture"},
        {"odd good nan 0 1 1\n", {"good.png"}, "crops.txt:1: crop 'odd' reaches outside its texture"},
        {std::string(256, 'n') + " good 0 0 1 1\n", {"good.png"},
         "crops.txt:1: crop and texture names are at most 255"},
        {"a good 0 0 1 1\nb good 0 0 1 1\na good 0 0 0.5 1\n", {"good.png"},
         "crops.txt:3: crop 'a' is given twice (first at " + dir.file("crops.txt") + ":1)"},
        {"", {"good.png", "good=cut.png"},
         "texture 'good' is given twice: " + dir.file("good.png") + " and " + dir.file("cut.png")},
        {"", {"absent.png"}, "cannot read image " + dir.file("absent.png") + ": No such file"},
        {"", {"good.png", "text.png"}, "image " + dir.file("text.png") + " (texture 'text') does not load"},
        {"", {"anim.gif"}, "(texture 'anim') does not load"},
        {"", {"good.png", "cut.png"}, "(texture 'cut') does not load"},
        {"", {}, "no image given"},
        {"a good 0 0 1 1\n", {}, "no image given"},
        {"", {"good.png"}, "cannot write " + dir.file("missing/out.pak") + ": No such file", "missing/out.pak"},
        {"", {"good.png"}, "cannot write " + dir.file("folder") + ": Is a directory", "folder"},
        {"", {"other.png"}, "the output " + dir.file("good.png") + " is an image, not a pack", "good.png"},
        {"", {"good.png"}, "cannot write " + dir.file("kept.pak") + ": Is a directory", "kept.pak"},
    };
    // An existing pack whose replacement cannot be written beside it stays as it was.
    test::write_file(dir.file("kept.pak"), "an earlier pack");
    // The tool writes its replacement under the output's name with ".new" added. A folder of that
    // name blocks the write, so the earlier pack must survive with its contents intact.
    std::filesystem::create_directory(dir.file("kept.pak.new"));
    for (const Case& c : cases) {
        const std::string output = dir.file(c.output);
        std::vector<std::string> argv = {test::binary_path("tools/pakro-pack"), output};
        if (!c.crops.empty()) {
            test::write_file(dir.file("crops.txt"), c.crops);
            argv.insert(argv.end(), {"--crops", dir.file("crops.txt")});
        }
        for (const std::string& arg : c.images) {
            // An argument may be "name=file"; only the file part gets the test folder in front, so
            // "good=cut.png" keeps "good" as its texture name.
            size_t equals = arg.find('=');
            argv.push_back(equals == std::string::npos ? dir.file(arg)
                                                       : arg.substr(0, equals + 1) + dir.file(arg.substr(equals + 1)));
        }
        // The state of the output is noted before the run. A path that held no regular file must
        // still hold none, which also covers the row where it is a folder, and an existing file
        // must keep its bytes.
        const bool existed = std::filesystem::is_regular_file(output);
        const std::string before = existed ? test::read_file(output) : "";
        test::ProcessOptions options;
        options.timeout_ms = 10000;
        test::ProcessResult r = test::run_process(argv, options);
        EXPECT_EQ(r.exit_code, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::filesystem::is_regular_file(output), existed) << c.message;
        if (existed) {
            EXPECT_EQ(test::read_file(output), before) << c.message;
        }
    }
}

}  // namespace

namespace {

TEST(PackTool, HelpPrintsTheUsageAndWritesNothing) {
    // In the third row the help option comes last, after an output and an image that does not
    // exist, and must still win over both.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"out.pak", "img.png", "--help"}}) {
        test::TempDir dir;
        std::vector<std::string> argv = {test::binary_path("tools/pakro-pack")};
        argv.insert(argv.end(), args.begin(), args.end());
        test::ProcessOptions options;
        // The arguments are relative names, so the tool runs inside the temporary folder; anything
        // it wrote by mistake would land there.
        options.cwd = dir.path();
        options.timeout_ms = 10000;
        test::ProcessResult r = test::run_process(argv, options);
        EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
        // rfind with position 0 matches only at the very start, so nothing may be printed before
        // the usage.
        EXPECT_EQ(r.out.rfind("usage: pakro-pack", 0), 0u) << r.out;
        // The first argument stands where the output name is expected. If "-h" were taken for one,
        // a file of that name would appear.
        EXPECT_FALSE(test::file_exists(dir.file(args[0]))) << args[0];
    }
}

}  // namespace
