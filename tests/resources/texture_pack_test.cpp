// Texture packs on the real software device: packs written by the pakro-pack tool load
// back (textures, crops, crop_apply), chunks scramble and decode alike, unknown headers
// are not skipped by their size, and damaged packs load what is sound and nothing else,
// with the reader's verdict on each chunk. The tool itself: its refusals, its summary and
// listing, and its reading and writing of files (regular files only, writes whole or not
// at all).
#include <sys/stat.h>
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

// Appends v with its lowest byte first, whatever the byte order of the host: 12 goes in as 0C 00
// 00 00. The integer fields of the packs built by hand here pass through this function.
void put32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Stores the float's bit pattern, not its value turned into an integer: 0.5f has the bits
// 0x3F000000 and goes in as 00 00 00 3F.
void put_float(Bytes* b, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(b, bits);
}
void append(Bytes* b, const Bytes& more) { b->insert(b->end(), more.begin(), more.end()); }

// A chunk is an 8-byte header and the body. The kind is stored XOR PACK_KEY and the size plain.
// The size is a separate argument so that a test can state one that does not match the body.
Bytes chunk(uint32_t kind, const Bytes& body, uint32_t size_field) {
    Bytes c;
    put32(&c, kind ^ PACK_KEY);
    put32(&c, size_field);
    append(&c, body);
    return c;
}
// The sound form, whose size field is the body's true length.
Bytes chunk(uint32_t kind, const Bytes& body) { return chunk(kind, body, static_cast<uint32_t>(body.size())); }

// The stored form of image bytes: the k-th byte XOR the low byte of key + k + 1.
Bytes scrambled(const std::string& image) {
    // k counts from the start of the image data, not of the pack or the body, so the same image
    // gives the same stored bytes wherever its chunk lies. XOR undoes itself, so a second pass
    // with the same key gives the image back.
    Bytes out;
    for (size_t k = 0; k < image.size(); ++k) {
        out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(image[k]) ^ ((PACK_KEY + k + 1) & 0xFF)));
    }
    return out;
}

// A texture body; the offsets and size may be overridden to damage it.
Bytes texture_body(const std::string& name, const std::string& image, int64_t name_offset = -1,
                   int64_t data_offset = -1, int64_t data_size = -1) {
    // The body is three 32-bit fields, the name with its zero, then the scrambled image. Offsets
    // count from the start of the body: for the name "good" the name lies at 12 and the data at 12
    // + 4 + 1 = 17.
    Bytes b;
    const uint32_t n = 12;
    const uint32_t d = n + static_cast<uint32_t>(name.size()) + 1;
    // A negative argument keeps the right value. The arguments are 64 bits wide so that each
    // 32-bit value, such as 0xFFFFFFF0, can still be given as an override.
    put32(&b, name_offset < 0 ? n : static_cast<uint32_t>(name_offset));
    put32(&b, data_offset < 0 ? d : static_cast<uint32_t>(data_offset));
    put32(&b, data_size < 0 ? static_cast<uint32_t>(image.size()) : static_cast<uint32_t>(data_size));
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    append(&b, scrambled(image));
    return b;
}

// Where the two texts of one crop lie, counted from the start of the body. The records stand
// before the texts in the body but need their offsets, so the texts are laid out first and the
// places kept here.
struct CropRecord {
    uint32_t name_offset, texture_offset;
};

// A crop body with one record per name, all on texture "tex"; count and offsets may be
// overridden to damage it.
Bytes crop_body(const std::vector<std::string>& names, int64_t count = -1, int64_t bad_offset = -1) {
    Bytes texts;
    std::vector<CropRecord> records;
    // The texts follow the count and the records of eight 4-byte fields. With the names "a" and
    // "b" they start at 4 + 2 * 32 = 68: "tex" at 68, "a" at 72 and "b" at 74.
    const uint32_t start = 4 + 32 * static_cast<uint32_t>(names.size());
    const uint32_t tex_at = start;
    texts.insert(texts.end(), {'t', 'e', 'x', 0});
    for (const std::string& n : names) {
        records.push_back({start + static_cast<uint32_t>(texts.size()), tex_at});
        texts.insert(texts.end(), n.begin(), n.end());
        texts.push_back(0);
    }
    Bytes b;
    // An overridden count leaves the records as they are, so it claims more than the body holds.
    // 0x08000001 is chosen to overflow: times 32 it is 0x100000020, which in 32 bits is 32,
    // exactly the size of the one record present.
    put32(&b, count < 0 ? static_cast<uint32_t>(names.size()) : static_cast<uint32_t>(count));
    for (size_t i = 0; i < records.size(); ++i) {
        // The bad offset goes into the last record alone. With two names the first record stays
        // sound, which lets a test see that one bad text costs the whole chunk and not just its
        // own crop.
        bool damaged = bad_offset >= 0 && i + 1 == records.size();
        put32(&b, damaged ? static_cast<uint32_t>(bad_offset) : records[i].name_offset);
        put32(&b, records[i].texture_offset);
        // The hash must be that of the name, because crop_find does not return an entry whose
        // stored hash differs.
        put32(&b, name_hash(names[i].c_str()));
        put32(&b, 7);
        // The rectangle follows in the order u, v, du, dv: the top left quarter of the texture.
        put_float(&b, 0.0f);
        put_float(&b, 0.0f);
        put_float(&b, 0.5f);
        put_float(&b, 0.5f);
    }
    append(&b, texts);
    return b;
}

// The sound chunk that the damaged packs start with. Its texture in the registry shows that the
// reader got past the first chunk.
Bytes good(const std::string& png) { return chunk(PACK_TAG_TEXTURE, texture_body("good", png)); }

// Gives each test a device, an empty texture registry, a folder of its own and the bytes of a
// small sound PNG. The reader takes no device argument, so the device is handed over through the
// global graphics_state(); the registry is global too, and a test that reads several packs has to
// empty it in between.
class TexturePackTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = d3d9_test_create_device(64, 64, D3DFMT_X8R8G8B8);
        ASSERT_NE(device_, nullptr);
        graphics_state().device = device_;
        texture_registry_init();
        test::Image image;
        image.width = 16;
        image.height = 8;
        // Pixel i is i * 0x010203 under a full alpha, so the 128 pixels all differ and a shifted
        // or swapped one shows up. The largest, 127 * 0x010203 = 0x7FFF7D, stays within 24 bits
        // and leaves the alpha alone.
        for (int i = 0; i < 16 * 8; ++i) image.pixels.push_back(0xFF000000u | (i * 0x010203u));
        ASSERT_TRUE(test::png_write(dir_.file("small.png"), image, false));
        png_ = test::read_file(dir_.file("small.png"));
    }
    void TearDown() override {
        // Textures and crops are let go by separate calls, both before the device is released. The
        // global device pointer is cleared first as well, so that it does not outlive the device.
        texture_registry_shutdown();
        crop_table_release();
        graphics_state().device = nullptr;
        device_->Release();
    }


    // The path is the same on each call, so a new pack replaces the one before it.
    std::string write_pack(const Bytes& bytes) {
        std::string path = dir_.file("test.pak");
        test::write_file(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    // Walks the registry's list from its head, so the result shows order and repeated names, which
    // a lookup by name would hide.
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
    // Reads one pixel of the top mip level. Pitch is in bytes and may be wider than the row, hence
    // the division by 4 to step in pixels. A failed lock gives 0, which no expected pixel equals,
    // as their alpha is 0xFF or 0x80.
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

// Follows one pack through the whole path: the tool writes it from two images and a crop list, the
// listing is compared word for word, the reader loads it, and a crop from it is applied to a
// sprite.
TEST_F(TexturePackTest, PackFromTheToolRoundTrips) {
    test::Image wide;
    wide.width = 256;
    wide.height = 128;
    for (int y = 0; y < 128; ++y) {
        // The column goes into red and twice the row into blue, so pixel (17, 99) is 0x801100C6.
        // The alpha of 0x80 shows that partial transparency survives the trip.
        for (int x = 0; x < 256; ++x) wide.pixels.push_back(0x80000000u | (x << 16) | (y << 1));
    }
    // The texture is named by the file name up to its first dot, so "wide.v2.png" becomes "wide";
    // the other image gets its name "icon" from the argument. This image is written with true and
    // listed as A8R8G8B8, the small one with false and listed as X8R8G8B8.
    ASSERT_TRUE(test::png_write(dir_.file("wide.v2.png"), wide, true));
    // The list also tries what the tool must read past: a comment line, an empty line, a comment
    // after the values and a missing aux, which becomes 0.
    test::write_file(dir_.file("crops.txt"),
                     "# crop texture u v du dv aux\n"
                     "left  wide 0.25 0 0.5 1 0x2A\n"
                     "\n"
                     "dot   icon 0 0 1 1   # aux left out\n"
                     "far   elsewhere 0 0 0.5 0.5\n");
    std::string pack = dir_.file("ui.pak");
    test::ProcessOptions options;
    options.timeout_ms = 10000;
    test::ProcessResult r = test::run_process({test::binary_path("tools/pakro-pack"), pack, "--crops",
                                               dir_.file("crops.txt"), dir_.file("wide.v2.png"),
                                               "icon=" + dir_.file("small.png")},
                                              options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // What was written is listed; a crop on a texture of no image given is warned of only.
    auto bytes = [&](const std::string& file) { return std::to_string(std::filesystem::file_size(file)) + " bytes"; };
    // The texel sizes come from the crop's share of its texture: 'left' is 0.5 * 256 by 1 * 128,
    // so 128 x 128. For 'far' there is no size to multiply by, and the listing says so instead.
    EXPECT_EQ(r.out, "wrote " + pack + ": " + bytes(pack) + ", 2 textures, 3 crops\n"
                     "  texture 'wide': 256 x 128 PNG image, texture 256 x 128 A8R8G8B8, " + bytes(dir_.file("wide.v2.png")) + "\n"
                     "  texture 'icon': 16 x 8 PNG image, texture 16 x 8 X8R8G8B8, " + bytes(dir_.file("small.png")) + "\n"
                     "  crop 'left' on 'wide': u 0.25 v 0 du 0.5 dv 1, aux 0x2A (128 x 128 texels)\n"
                     "  crop 'dot' on 'icon': u 0 v 0 du 1 dv 1, aux 0x0 (16 x 8 texels)\n"
                     "  crop 'far' on 'elsewhere': u 0 v 0 du 0.5 dv 0.5, aux 0x0 (its texture is not in this pack)\n");
    EXPECT_NE(r.err.find("crops.txt:5: crop 'far' lies on texture 'elsewhere', which is not in this pack"),
              std::string::npos)
        << r.err;

    texture_pack_read(pack.c_str(), PACK_KEY);
    EXPECT_EQ(texture_names(), (std::vector<std::string>{"wide", "icon"}));
    TextureEntry* t = texture_find("wide");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tex_width, 256);
    EXPECT_EQ(t->tex_height, 128);
    // The two ends of the first row, the last corner and a point inside: a wrong pitch or a
    // flipped image would miss at least one of them.
    for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {17, 99}, {255, 127}}) {
        EXPECT_EQ(texel(t, x, y), wide.at(x, y)) << x << "," << y;
    }

    CropEntry* left = crop_find("left");
    ASSERT_NE(left, nullptr);
    EXPECT_STREQ(left->texture_name, "wide");
    EXPECT_EQ(left->hash, name_hash("left"));
    EXPECT_EQ(left->aux, 42u);
    EXPECT_EQ(crop_find("dot")->aux, 0u);
    // Names are matched with their case.
    EXPECT_EQ(crop_find("Left"), nullptr);

    Sprite sprite{};
    QuadSpriteData* q = quad_data(&sprite);
    q->x = 5;
    q->color = 0xFF112233u;
    // The sprite's size is du and dv times the texture's size, 0.5 * 256 = 128 and 1 * 128 = 128,
    // and the right edge is u + du = 0.25 + 0.5 = 0.75.
    crop_apply_by_name(&sprite, "left");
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
    EXPECT_EQ(crop_names(), (std::vector<std::string>{"left", "dot", "far", "left", "dot", "far"}));
    // The pointers are compared, not the names, since both entries are called "left". The first
    // entry must also still be at its old address after the list has grown.
    EXPECT_EQ(crop_find("left"), left);
}

// The ways a crop can fail to apply: its texture is not loaded, its name is not listed, or the
// crop or the sprite is null. Each call must return without touching the sprite.
TEST_F(TexturePackTest, CropsWithoutTextureOrHashLeaveTheSpriteAlone) {
    crop_add("ghost", "not-loaded", name_hash("ghost"), 0, 0, 0, 1, 1);
    crop_add("misfiled", "any", name_hash("other"), 0, 0, 0, 1, 1);
    Sprite sprite{};
    // A marker: an applied crop overwrites the width, so a width still at 3 means that nothing was
    // applied.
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
    // truncate lengthens the file to one byte past the limit with zeros and keeps the chunk at its
    // start. Had the reader begun, "good" would be in the registry.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(PACK_FILE_MAX + 1)), 0);
    texture_pack_read(path.c_str(), PACK_KEY);
    EXPECT_EQ(texture_names(), std::vector<std::string>{});
}

TEST_F(TexturePackTest, IdenticalChunksDecodeAlikeAndUnknownHeadersAreNotSkipped) {
    Bytes pack = chunk(PACK_TAG_TEXTURE, texture_body("same", png_));
    append(&pack, chunk(PACK_TAG_TEXTURE, texture_body("same", png_)));
    // An unknown tag whose size says 100, followed at once by a texture chunk.
    Bytes unknown;
    // The reader must go on 8 bytes further, right behind this header. If it trusted the size and
    // moved on by another 100 bytes, it would miss the header of "after", and that texture would
    // not be loaded.
    put32(&unknown, 0x4B4E554Au ^ PACK_KEY);
    put32(&unknown, 100);
    append(&pack, unknown);
    append(&pack, chunk(PACK_TAG_TEXTURE, texture_body("after", png_)));
    texture_pack_read(write_pack(pack).c_str(), PACK_KEY);
    ASSERT_EQ(texture_names(), (std::vector<std::string>{"same", "same", "after"}));
    // Both textures are called "same" and a lookup by name gives just the first, so the second is
    // reached through the list.
    TextureEntry* a = texture_registry().textures;
    TextureEntry* b = a->next;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(texel(a, x, y), texel(b, x, y));
            // The formula from SetUp with i = y * 16 + x. Comparing the two textures with each
            // other would not be enough, since both could be wrong in the same way.
            ASSERT_EQ(texel(a, x, y), 0xFF000000u | ((y * 16 + x) * 0x010203u));
        }
    }
    // Read with another key nothing is recognised.
    texture_registry_shutdown();
    // The registry is emptied first, as the textures from the first reading would otherwise still
    // be listed.
    texture_registry_init();
    // One changed bit in the key is enough: the kinds in the headers no longer come out as known
    // tags.
    texture_pack_read(write_pack(pack).c_str(), PACK_KEY ^ 1);
    EXPECT_TRUE(texture_names().empty());
    // A file that does not exist must simply return; there is nothing to compare afterwards.
    texture_pack_read(dir_.file("missing.pak").c_str(), PACK_KEY);
}

TEST_F(TexturePackTest, LoadReadsFromTheDataFolderOfTheCurrentDirectory) {
    std::filesystem::create_directories(dir_.file("data/texture"));
    test::write_file(dir_.file("data/texture/one.pak"),
                     [&] { Bytes b = good(png_); return std::string(b.begin(), b.end()); }());
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The current directory belongs to the whole process, so it is set back before the result is
    // checked. No check that could leave the test early may stand between the two chdir calls, or
    // later tests would run in a folder that is gone.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    texture_pack_load(std::string(300, 'x').c_str());  // does not fit the path: nothing read
    texture_pack_load("missing.pak");
    // The good pack comes last, so it also shows that the two failed loads before it did not stop
    // later ones.
    texture_pack_load("one.pak");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(texture_names(), (std::vector<std::string>{"good"}));
}

// One damaged pack and what must be left of it. The pack is made by a function and not stored,
// because the PNG it is built from exists only once the fixture is set up. Plain function pointers
// suffice, as the lambdas capture nothing.
struct Damage {
    const char* label;
    Bytes (*make)(const std::string& png);
    // The expected names in registry order, which is the order of the chunks in the pack.
    std::vector<std::string> textures;
    std::vector<std::string> crops;
    std::vector<PackChunkVerdict> verdicts;  // the reader's, chunk by chunk
};

Bytes then_after(Bytes b, const std::string& png) {
    append(&b, chunk(PACK_TAG_TEXTURE, texture_body("after", png)));
    return b;
}
// Puts the damaged chunk between two sound ones. "after" is loaded only if the reader finds the
// next header, which tells damage that costs one chunk from damage that ends the reading.
Bytes with(const std::string& png, const Bytes& damaged) {
    Bytes b = good(png);
    append(&b, damaged);
    return then_after(b, png);
}

// Damage inside a body costs that chunk alone, because its size field still leads to the next
// header. A size that reaches past the end of the file leaves no next header to go to, so there
// even a sound chunk behind it is not loaded. A tail too short for a header gets no verdict.
const Damage DAMAGES[] = {
    {"truncated header",
     [](const std::string& png) { Bytes b = good(png); b.insert(b.end(), {1, 2, 3, 4, 5}); return b; },
     {"good"}, {}, {PACK_CHUNK_TEXTURE}},
    {"truncated body",
     [](const std::string& png) {
         Bytes b = good(png);
         Bytes body = texture_body("cut", png);
         body.resize(body.size() / 2);
         // The size states about the full length while half of the body is there: a body of 101
         // bytes is cut to 50 and claims 100.
         append(&b, chunk(PACK_TAG_TEXTURE, body, static_cast<uint32_t>(body.size() * 2)));
         return b;
     },
     {"good"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_PAST_END}},
    {"body size beyond the file",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_TEXTURE, {}, 0xFFFFFFF0u)); },
     {"good"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_PAST_END}},
    {"texture body shorter than its fields",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_TEXTURE, {1, 2, 3})); },
     {"good", "after"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_FIELDS_CUT, PACK_CHUNK_TEXTURE}},
    {"name offset past the body",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_TEXTURE, texture_body("bad", png, 100000))); },
     {"good", "after"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_NAME_OUTSIDE, PACK_CHUNK_TEXTURE}},
    {"name without its end inside the body",
     [](const std::string& png) {
         // The data offset of 15 with size 0 is an empty range at the very end of the cut body, so
         // the data fields are in order and the missing zero of the name is the one fault.
         Bytes body = texture_body("bad", png, -1, 12 + 3, 0);
         body.resize(12 + 3);  // the name's zero and the data are cut off
         return with(png, chunk(PACK_TAG_TEXTURE, body));
     },
     {"good", "after"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_NAME_OUTSIDE, PACK_CHUNK_TEXTURE}},
    {"name whose end lies in the data and is scrambled away",
     [](const std::string& png) {
         // Stored, the data's first byte is the name's zero; plain, no byte of it is zero.
         Bytes body;
         put32(&body, 12);
         put32(&body, 15);
         put32(&body, 16);
         body.insert(body.end(), {'b', 'a', 'd'});
         append(&body, scrambled(std::string(16, 'A')));
         // Byte 15 is where the name's zero would stand, 12 + 3, but also the first byte of the
         // data. A search for the end of the name in the stored bytes would succeed here; the
         // expected verdict holds only if the name is judged by the decoded bytes.
         body[15] = 0;
         return with(png, chunk(PACK_TAG_TEXTURE, body));
     },
     {"good", "after"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_NAME_OUTSIDE, PACK_CHUNK_TEXTURE}},
    {"data past the body",
     [](const std::string& png) {
         // The data is the last part of the body, so a size one byte too large reaches exactly one
         // byte past it.
         return with(png, chunk(PACK_TAG_TEXTURE, texture_body("bad", png, -1, -1, png.size() + 1)));
     },
     {"good", "after"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_DATA_OUTSIDE, PACK_CHUNK_TEXTURE}},
    {"data offset past the body",
     [](const std::string& png) {
         // The offset and size are chosen to wrap: 0xFFFFFFF0 + 16 is 0 in 32 bits, so a check of
         // the plain 32-bit sum against the body's length would let it through.
         return with(png, chunk(PACK_TAG_TEXTURE, texture_body("bad", png, -1, 0xFFFFFFF0, 16)));
     },
     {"good", "after"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_DATA_OUTSIDE, PACK_CHUNK_TEXTURE}},
    {"image that does not decode",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_TEXTURE, texture_body("bad", "not an image"))); },
     {"good", "after"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_NOT_IMAGE, PACK_CHUNK_TEXTURE}},
    {"crop count beyond the body",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, crop_body({"a"}, 1000))); },
     {"good", "after"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_COUNT_OUTSIDE, PACK_CHUNK_TEXTURE}},
    {"crop count that overflows",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, crop_body({"a"}, 0x08000001))); },
     {"good", "after"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_COUNT_OUTSIDE, PACK_CHUNK_TEXTURE}},
    {"one crop text past the body",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, crop_body({"a", "b"}, -1, 5000))); },
     {"good", "after"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_TEXT_OUTSIDE, PACK_CHUNK_TEXTURE}},
    {"crop body without a count",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, {1, 0})); },
     {"good", "after"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_FIELDS_CUT, PACK_CHUNK_TEXTURE}},
    {"crop text of the longest length",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, crop_body({"a", std::string(CROP_TEXT_MAX, 'n')}))); },
     {"good", "after"}, {"a", std::string(CROP_TEXT_MAX, 'n')}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_CROPS, PACK_CHUNK_TEXTURE}},
    {"crop text one longer than the longest",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, crop_body({"a", std::string(CROP_TEXT_MAX + 1, 'n')}))); },
     {"good", "after"}, {}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_TEXT_OUTSIDE, PACK_CHUNK_TEXTURE}},
    {"sound crops between sound textures",
     [](const std::string& png) { return with(png, chunk(PACK_TAG_CROP, crop_body({"a", "b"}))); },
     {"good", "after"}, {"a", "b"}, {PACK_CHUNK_TEXTURE, PACK_CHUNK_CROPS, PACK_CHUNK_TEXTURE}},
};

// Packs the fuzzer found faults with, kept as they were found: each reads without a
// fault (the sanitizer build checks every access) and leaves a consistent registry.
TEST_F(TexturePackTest, FuzzFindingsAreReadSafely) {
    // Counted so that an empty folder cannot pass as a success without a single pack having been
    // read.
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(test::source_path("tests/data/fuzz/texture_pack"))) {
        SCOPED_TRACE(entry.path().string());
        ++files;
        texture_pack_read(entry.path().c_str(), PACK_KEY);
        // The list is walked and compared with the registry's own count, which would differ if an
        // entry had been linked without being counted, or the other way round.
        int listed = 0;
        for (TextureEntry* e = texture_registry().textures; e != nullptr; e = e->next) ++listed;
        EXPECT_EQ(listed, texture_registry().count);
        // Each pack starts with an empty registry, so a failure belongs to the file named in the
        // trace and not to an earlier one.
        texture_registry_shutdown();
        crop_table_release();
        texture_registry_init();
    }
    EXPECT_GT(files, 0);
}

TEST_F(TexturePackTest, DamagedPacksLoadWhatIsSound) {
    for (const Damage& d : DAMAGES) {
        SCOPED_TRACE(d.label);
        std::vector<PackChunkVerdict> verdicts;
        // The callback is a plain function and cannot capture, so the vector for the verdicts
        // travels through the user pointer and is cast back inside.
        texture_pack_read_reported(
            write_pack(d.make(png_)).c_str(), PACK_KEY,
            [](const PackChunkReport& r, void* seen) {
                static_cast<std::vector<PackChunkVerdict>*>(seen)->push_back(r.verdict);
            },
            &verdicts);
        EXPECT_EQ(texture_names(), d.textures);
        EXPECT_EQ(crop_names(), d.crops);
        EXPECT_EQ(verdicts, d.verdicts);
        // Without this the textures and crops of one row would turn up in the lists of the next.
        texture_registry_shutdown();
        crop_table_release();
        texture_registry_init();
    }
}

// The listing reads the pack with the program's reader and prints each chunk with its
// verdict, the textures and crops it gave (with what crop_find makes of them) and what was
// left unread; a damaged pack ends with 1, a sound one with 0.
TEST_F(TexturePackTest, ListingShowsEveryChunkWithTheReadersVerdict) {
    // The pack holds a sound texture, a header of no kind, a damaged texture, a second "good", a
    // crop chunk that names "a" twice, and five loose bytes, too few for an 8-byte header.
    Bytes pack = good(png_);
    Bytes unknown;
    put32(&unknown, 0x4B4E554Au ^ PACK_KEY);
    put32(&unknown, 100);
    append(&pack, unknown);
    append(&pack, chunk(PACK_TAG_TEXTURE, texture_body("bad", png_, -1, -1, png_.size() + 1)));
    append(&pack, chunk(PACK_TAG_TEXTURE, texture_body("good", png_)));
    append(&pack, chunk(PACK_TAG_CROP, crop_body({"a", "b", "a"})));
    pack.insert(pack.end(), {1, 2, 3, 4, 5});
    const std::string path = write_pack(pack);
    test::ProcessOptions options;
    options.timeout_ms = 10000;
    test::ProcessResult r = test::run_process({test::binary_path("tools/pakro-pack"), "--list", path}, options);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // The length of the whole first chunk; its body is 8 bytes less.
    const uint32_t good_size = static_cast<uint32_t>(good(png_).size());
    const std::string image = "texture 'good': 16 x 8 PNG image, texture 16 x 8 X8R8G8B8, " +
                              std::to_string(png_.size()) + " bytes";
    const std::string crop = "u 0 v 0 du 0.5 dv 0.5, aux 0x7 (its texture is not in this pack)";
    // The places follow from the chunk lengths: the unknown header takes up just its own 8 bytes,
    // so the next chunk is at good_size + 8. That chunk's body is one byte shorter than the first
    // one's because "bad" is one letter shorter than "good".
    const std::string expected =
        path + ": " + std::to_string(pack.size()) + " bytes\n"
        "chunk at byte 0: TEX , body " + std::to_string(good_size - 8) + " bytes: texture registered\n"
        "  " + image + "\n"
        "chunk at byte " + std::to_string(good_size) + ": tag 0x4B4E554A, body 100 bytes: of no kind: not a "
        "chunk, the next header is read right after it\n"
        "chunk at byte " + std::to_string(good_size + 8) + ": TEX , body " +
        std::to_string(good_size - 8 - 1) + " bytes: damaged: the image data reaches outside the body; skipped\n";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    // The rest is searched for piece by piece, without the byte positions. The totals include the
    // entries that can never be found by name: two textures called "good" and both crops called
    // "a".
    for (const std::string& line : std::vector<std::string>{
             "  " + image + " (never found: an earlier texture has this name)\n",
          ": CROP, body ", " bytes: crops listed\n  crop 'a' on 'tex': " + crop + "\n",
          "  crop 'b' on 'tex': " + crop + "\n",
          "  crop 'a' on 'tex': u 0 v 0 du 0.5 dv 0.5, aux 0x7 (never found: an earlier crop has this name) "
          "(its texture is not in this pack)\n",
          "the last 5 bytes are not read: they hold no whole chunk\n"
          "2 textures and 3 crops registered; the pack is damaged\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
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
    // A PNG with a sound start and its last 20 bytes missing, against "text.png", which is no
    // image from its first byte.
    test::write_file(dir.file("cut.png"), png.substr(0, png.size() - 20));
    test::write_file(dir.file("text.png"), "bytes of some image");
    test::write_file(dir.file("anim.gif"), "GIF89a\x01\x00\x01\x00\x00\x00\x00;");
    std::filesystem::create_directory(dir.file("folder"));
    // One refused call. The crops are chosen at the edges: 'wide' ends at -0.5 + 1.5 = 1, within
    // the texture, but starts left of it; 'low' ends at 0.5 + 0.75 = 1.25; 0x100000000 is one more
    // than 32 bits hold; and nan fails a range check only if the check is written with that in
    // mind.
    struct Case {
        std::string crops;  // empty: no crop list
        std::vector<std::string> images;
        std::string message;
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
    };
    for (const Case& c : cases) {
        const std::string output = dir.file(c.output);
        std::vector<std::string> argv = {test::binary_path("tools/pakro-pack"), output};
        if (!c.crops.empty()) {
            test::write_file(dir.file("crops.txt"), c.crops);
            argv.insert(argv.end(), {"--crops", dir.file("crops.txt")});
        }
        for (const std::string& arg : c.images) {
            // An argument may carry a texture name, as in "good=cut.png". The folder then has to
            // go in behind the equals sign, since put in front it would become part of the name.
            size_t equals = arg.find('=');
            argv.push_back(equals == std::string::npos ? dir.file(arg)
                                                       : arg.substr(0, equals + 1) + dir.file(arg.substr(equals + 1)));
        }
        // One case names an existing image as its output, so "writes nothing" means two things: a
        // file that was not there must not appear, and one that was there must keep its bytes.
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

// Help must win wherever it stands, also behind arguments that look like a normal call.
TEST(PackTool, HelpPrintsTheUsageAndWritesNothing) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"out.pak", "img.png", "--help"}}) {
        test::TempDir dir;
        std::vector<std::string> argv = {test::binary_path("tools/pakro-pack")};
        argv.insert(argv.end(), args.begin(), args.end());
        test::ProcessOptions options;
        // The tool runs inside the empty folder, so if it took the first argument for its output,
        // a file of that name, such as "-h", would appear there and be seen below.
        options.cwd = dir.path();
        options.timeout_ms = 10000;
        test::ProcessResult r = test::run_process(argv, options);
        EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
        // rfind with position 0 can match only at the start, so this asks whether the output
        // begins with the usage.
        EXPECT_EQ(r.out.rfind("usage: pakro-pack", 0), 0u) << r.out;
        EXPECT_FALSE(test::file_exists(dir.file(args[0]))) << args[0];
    }
}

}  // namespace

namespace {

// Runs the tool with a limit of ten seconds, so a call that blocks comes back as timed out instead
// of holding up the tests.
test::ProcessResult run_pack_tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {test::binary_path("tools/pakro-pack")};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ProcessOptions options;
    options.timeout_ms = 10000;
    return test::run_process(argv, options);
}

// Writes the image and returns its path. A failed write is reported with EXPECT, because ASSERT
// can be used only in functions that return void; the path is returned all the same.
std::string small_png(const test::TempDir& dir) {
    test::Image image;
    image.width = 16;
    image.height = 8;
    image.pixels.assign(16 * 8, 0xFF336699u);
    EXPECT_TRUE(test::png_write(dir.file("good.png"), image, false));
    return dir.file("good.png");
}

TEST(PackTool, NamesAMissingOutputAndUnknownOptions) {
    test::TempDir dir;
    const std::string png = small_png(dir);
    test::write_file(dir.file("crops.txt"), "a good 0 0 1 1\n");
    const std::string crops = dir.file("crops.txt");
    struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--crops", crops, png}, "missing OUTPUT: the first argument names the pack to write, not '--crops'"},
        {{}, "missing OUTPUT"},
        {{dir.file("out.pak"), "--crop", crops, png}, "unknown option '--crop'"},
        {{"--list"}, "--list takes one pack"},
    };
    for (const auto& c : cases) {
        test::ProcessResult r = run_pack_tool(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.message;
        // The message must open the error output, directly behind the tool's name.
        EXPECT_EQ(r.err.rfind("pakro-pack: " + c.message, 0), 0u) << r.err;
        // The usage with the missing argument; the unknown option points at --help.
        EXPECT_NE(r.err.find(c.message.rfind("unknown", 0) == 0 ? "--help" : "usage: pakro-pack OUTPUT"),
                  std::string::npos)
            << r.err;
    }
    // With the output left out, the arguments move up by one place, and a file meant as input
    // could be taken for the output. The crop list must still have its text.
    EXPECT_EQ(test::read_file(crops), "a good 0 0 1 1\n");
    EXPECT_FALSE(test::file_exists(dir.file("out.pak")));
}

// Only regular files are read: a device or a FIFO as an image, a crop list or a pack is
// refused at once, never opened (a FIFO would block, a device fill memory), and a file
// larger than a pack can hold is refused before it is read.
TEST(PackTool, ReadsOnlyRegularFilesWithinThePackLimit) {
    test::TempDir dir;
    const std::string png = small_png(dir);
    const std::string fifo = dir.file("fifo");
    // No process opens the other end, so a plain open for reading would wait without end.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder"));
    const std::string huge = dir.file("huge.png");
    test::write_file(huge, "");
    // The file is all zeros and takes up hardly any disk space. It is no image either, so the
    // message about its size shows that the size was looked at first.
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(PACK_FILE_MAX + 1)), 0);
    const std::string out = dir.file("out.pak");
    const std::string not_regular = ": it is not a regular file";
    struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{out, "/dev/zero"}, "cannot read image /dev/zero" + not_regular},
        {{out, fifo}, "cannot read image " + fifo + not_regular},
        {{out, dir.file("folder")}, "cannot read image " + dir.file("folder") + ": it is a folder"},
        {{out, "--crops", "/dev/urandom", png}, "cannot read crop list /dev/urandom" + not_regular},
        {{out, "--crops", fifo, png}, "cannot read crop list " + fifo + not_regular},
        {{"--list", fifo}, "cannot read pack " + fifo + not_regular},
        {{"--list", "/dev/zero"}, "cannot read pack /dev/zero" + not_regular},
        {{out, png, huge}, "image " + huge + " is larger than a pack can hold"},
        {{out, "--crops", huge, png}, "crop list " + huge + " is larger than a pack can hold"},
        {{"--list", huge}, "pack " + huge + " is larger than the 512 MiB the pack reader reads"},
    };
    for (const auto& c : cases) {
        test::ProcessResult r = run_pack_tool(c.args);
        // Checked apart from the exit code, so that a call that hung is told from one that was
        // refused with another message.
        EXPECT_FALSE(r.timed_out) << c.message;
        EXPECT_EQ(r.exit_code, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(test::file_exists(out)) << c.message;
    }
}

// A write that fails, here at the file size limit, ends with the reason, not with SIGXFSZ;
// the new pack is removed and the existing one stays. A link where the new pack would be
// made is never written through: the pack is made under the next name.
TEST(PackTool, WritesWholeOrNotAtAllAndNeverThroughALink) {
    test::TempDir dir;
    test::Image noise;
    noise.width = 128;
    noise.height = 128;
    // Noise from a fixed start value, the same on each run. It hardly compresses, so the file
    // stays near 128 * 128 * 3 = 49152 bytes, far above the size limit set below. The shift drops
    // the lowest 8 bits, which repeat soonest in such a generator.
    uint32_t seed = 12345;
    for (int i = 0; i < 128 * 128; ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise.pixels.push_back(0xFF000000u | (seed >> 8));
    }
    ASSERT_TRUE(test::png_write(dir.file("noise.png"), noise, false));  // about 48 KiB
    const std::string out = dir.file("out.pak");
    test::write_file(out, "an earlier pack");
    // The shell sets the limit, 8 blocks, and then replaces itself with the tool, which inherits
    // it. The signal and exit code seen below are therefore the tool's own and not the shell's.
    // "$0" is the tool's path and "$@" its arguments.
    test::ProcessResult r = test::run_process({"/bin/sh", "-c", "ulimit -f 8 && exec \"$0\" \"$@\"",
                           test::binary_path("tools/pakro-pack"), out, dir.file("noise.png")},
                          test::ProcessOptions{});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("cannot write " + out + ": File too large"), std::string::npos) << r.err;
    EXPECT_EQ(test::read_file(out), "an earlier pack");
    // The folder is listed in full, so a half-written pack would be noticed under whatever name it
    // was left.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"noise.png", "out.pak"}));

    test::write_file(dir.file("victim"), "someone's file");
    // The link sits on the output's name with ".new" added, where the new pack would first be
    // made. A tool that opened that name without care would write into the victim's file.
    ASSERT_EQ(symlink(dir.file("victim").c_str(), (out + ".new").c_str()), 0);
    r = run_pack_tool({out, dir.file("noise.png")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test::read_file(dir.file("victim")), "someone's file");
    // The link stays where it was and the output is a file of its own, so the link was neither
    // followed nor moved into place. The pack made under ".new1" is gone because it has become the
    // output.
    EXPECT_TRUE(std::filesystem::is_symlink(out + ".new"));
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    EXPECT_FALSE(test::file_exists(out + ".new1"));
    // Exit code 0 from the listing means that the reader found the pack undamaged, so the write
    // was complete.
    EXPECT_EQ(run_pack_tool({"--list", out}).exit_code, 0);
}

}  // namespace
