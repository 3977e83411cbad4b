// Texture creation by the D3DX loaders on the real software device: the sides, format and
// level count chosen, the image description returned, the mip chain, the arguments
// refused, and the paths that name no loadable file.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/d3dx9/d3dx9.h"
#include "tests/platform/d3dx9_fixtures.h"
#include "tests/support/support.h"

namespace {

// Builds PNG images in memory, loads them through the D3DX file and memory entry points, and
// checks the resulting texture, the returned image information and the texels read back. Pixels
// come from a callback or a flat colour, become PNG bytes, and go to the loader either directly or
// by way of a temporary file. A Texture object collects the results and releases the texture at
// the end of its scope. The tests use the device from fixture::device(), so a reference left
// behind by one of them would remain on it.
constexpr DWORD LINEAR_MIRRORED = D3DX_FILTER_LINEAR | D3DX_FILTER_MIRROR_U | D3DX_FILTER_MIRROR_V;

// An RGB (or RGBA) PNG whose pixels come from at(x, y) as 0xAARRGGBB.
std::string png_of(int width, int height, bool alpha, const std::function<uint32_t(int, int)>& at) {
    // Samples are 16 bits wide although only 0 to 255 is stored, and run row by row in the order
    // red, green, blue and, if asked for, alpha.
    std::vector<uint16_t> samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = at(x, y);
            samples.insert(samples.end(), {uint16_t((p >> 16) & 0xFF), uint16_t((p >> 8) & 0xFF), uint16_t(p & 0xFF)});
            // Without alpha the top byte from the callback is dropped, so the PNG carries no trace
            // of it.
            if (alpha) samples.push_back(uint16_t(p >> 24));
        }
    }
    return fixture::png_bytes({width, height, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, 8, false, samples, {}, {}, {}});
}

// The image is RGB, so the 0xFF here never reaches the file; tests that read 0xFF336699 back rely
// on the loader to supply opaque alpha.
std::string flat_png(int width, int height) {
    return png_of(width, height, false, [](int, int) { return 0xFF336699u; });
}

// Owns one reference to the loaded texture. The result starts as E_FAIL and the pointer as null,
// so an object that was never loaded fails its check and is destroyed without a release. Pass it
// by pointer: a copy would release the same texture twice.
struct Texture {
    HRESULT hr = E_FAIL;
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info{};
    ~Texture() {
        if (texture != nullptr) texture->Release();
    }
    // Needs a loaded texture, so check hr first. The description starts zeroed, so a level the
    // texture cannot describe shows up as a size of 0 unless the call fills it.
    D3DSURFACE_DESC level(UINT i) const {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(i, &desc);
        return desc;
    }
};

// Makes no checks itself; the caller tests t->hr before touching the texture. Use a fresh Texture
// for each call, as a second load would overwrite the pointer without releasing the first texture.
void load(Texture* t, const std::string& bytes, UINT width, UINT height, UINT levels,
          D3DFORMAT format = D3DFMT_UNKNOWN, DWORD filter = LINEAR_MIRRORED) {
    t->hr = D3DXCreateTextureFromFileInMemoryEx(fixture::device(), bytes.data(), static_cast<UINT>(bytes.size()), width,
                                                height, levels, 0, format, D3DPOOL_MANAGED, filter, D3DX_FILTER_NONE, 0,
                                                &t->info, nullptr, &t->texture);
}

TEST(D3dxTextureLoad, ImageOf640x480FromFileAsTheRegistryLoadsIt) {
    test::TempDir dir;
    test::write_file(dir.file("picture.png"), flat_png(640, 480));
    // Windows-style separators reach the file all the same.
    std::string path = dir.path() + "\\picture.png";
    Texture t;
    t.hr = D3DXCreateTextureFromFileExA(fixture::device(), path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, LINEAR_MIRRORED, D3DX_FILTER_NONE, 0, &t.info,
                                        nullptr, &t.texture);
    ASSERT_EQ(t.hr, D3D_OK);
    EXPECT_EQ(t.texture->GetLevelCount(), 1u);
    // With default sides, 640 and 480 go up to the next powers of two, 1024 and 512, while the
    // information below still gives the size stored in the file.
    EXPECT_EQ(t.level(0).Width, 1024u);
    EXPECT_EQ(t.level(0).Height, 512u);
    EXPECT_EQ(t.level(0).Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(t.info.Width, 640u);
    EXPECT_EQ(t.info.Height, 480u);
    EXPECT_EQ(t.info.Depth, 1u);
    EXPECT_EQ(t.info.MipLevels, 1u);
    EXPECT_EQ(t.info.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(t.info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(t.info.ImageFileFormat, D3DXIFF_PNG);
    test::Image texels = fixture::read_level(t.texture, 0);
    // A flat colour survives resampling exactly, so the tolerance can be 0 although the image was
    // stretched on both axes.
    EXPECT_TRUE(fixture::pixels_match(test::Image{1024, 512, std::vector<uint32_t>(1024 * 512, 0xFF336699u)}, texels, 0));
}

TEST(D3dxTextureLoad, SidesChosenFromTheArguments) {
    struct Case {
        const char* name;
        int image_width, image_height;
        UINT width, height;
        UINT expected_width, expected_height;
    };
    // Default sides round up to a power of two unless they are one already: 17 becomes 32, 16
    // stays. 5000 would become 8192 and is held at 4096. Sides given explicitly are not rounded,
    // so 5 x 7 stays 5 x 7.
    const Case cases[] = {
        {"default_next_power_of_two", 3, 5, D3DX_DEFAULT, D3DX_DEFAULT, 4, 8},
        {"zero_as_default", 17, 16, 0, 0, 32, 16},
        {"default_capped_at_device_maximum", 5000, 2, D3DX_DEFAULT, D3DX_DEFAULT, 4096, 2},
        {"explicit_as_given", 3, 3, 5, 7, 5, 7},
        {"nonpow2_keeps_the_image_size", 3, 5, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 3, 5},
        {"from_file", 6, 9, D3DX_FROM_FILE, D3DX_FROM_FILE, 6, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        load(&t, flat_png(c.image_width, c.image_height), c.width, c.height, 1);
        ASSERT_EQ(t.hr, D3D_OK);
        EXPECT_EQ(t.level(0).Width, c.expected_width);
        EXPECT_EQ(t.level(0).Height, c.expected_height);
        // The information describes the image and not the texture: in the capped case it still
        // reports a width of 5000.
        EXPECT_EQ(t.info.Width, static_cast<UINT>(c.image_width));
        EXPECT_EQ(t.info.Height, static_cast<UINT>(c.image_height));
    }
}

TEST(D3dxTextureLoad, DefaultSidesResampleWithMirroredEdges) {
    // Red follows x and green follows y over 0, 80, 160; a 4 x 4 texture samples the image
    // at -0.125, 0.625, 1.375 and 2.125 texels, and the mirrored edges repeat the border.
    const int values[] = {0, 80, 160};
    std::string png = png_of(3, 3, true, [&](int x, int y) {
        // The cast to unsigned comes before the shift by 24, since 255 << 24 does not fit a signed
        // int. Alpha runs against red, so swapped or skipped channels show.
        return static_cast<uint32_t>(255 - values[x]) << 24 | values[x] << 16 | values[y] << 8 | 0x40;
    });
    Texture t;
    load(&t, png, D3DX_DEFAULT, D3DX_DEFAULT, 1);
    ASSERT_EQ(t.hr, D3D_OK);
    EXPECT_EQ(t.level(0).Format, D3DFMT_A8R8G8B8);
    // Texel 1 is 0.375 * 0 + 0.625 * 80 = 50 and texel 2 is 0.625 * 80 + 0.375 * 160 = 110. At
    // both ends the mirrored neighbour equals the border texel, so 0 and 160 stay.
    const int expected[] = {0, 50, 110, 160};
    test::Image want{4, 4, {}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            want.pixels.push_back(static_cast<uint32_t>(255 - expected[x]) << 24 | expected[x] << 16 | expected[y] << 8 | 0x40);
        }
    }
    EXPECT_TRUE(fixture::pixels_match(want, fixture::read_level(t.texture, 0), 0));
}

TEST(D3dxTextureLoad, FullMipChainReducesEachLevelFromTheOneAbove) {
    // A noisy 640 x 480 image as the pack loader asks for it: every side and level default.
    uint32_t seed = 12345;
    std::string png = png_of(640, 480, true, [&](int, int) {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same noise in each
        // run, alpha included.
        seed = seed * 1103515245u + 12345u;
        return seed;
    });
    Texture t;
    // The mip filter passed is D3DX_FILTER_NONE, yet the levels below are expected to be filled
    // with 2 x 2 averages.
    t.hr = D3DXCreateTextureFromFileInMemoryEx(fixture::device(), png.data(), static_cast<UINT>(png.size()), D3DX_DEFAULT,
                                               D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                               LINEAR_MIRRORED, D3DX_FILTER_NONE, 0, nullptr, nullptr, &t.texture);
    ASSERT_EQ(t.hr, D3D_OK);
    // 1024 is 2 to the power 10, so halving it down to 1 gives 11 levels.
    ASSERT_EQ(t.texture->GetLevelCount(), 11u);
    // Level 0 is taken as it is: this test checks the reduction between levels, not the resampling
    // from 640 x 480.
    test::Image above = fixture::read_level(t.texture, 0);
    for (UINT i = 1; i < 11; ++i) {
        SCOPED_TRACE(testing::Message() << "level " << i);
        EXPECT_EQ(t.level(i).Width, std::max(1u, 1024u >> i));
        // The height reaches 1 at level 9, one level before the width; at level 10 the shift gives
        // 0 and the maximum keeps it at 1.
        EXPECT_EQ(t.level(i).Height, std::max(1u, 512u >> i));
        EXPECT_EQ(t.level(i).Format, D3DFMT_A8R8G8B8);
        test::Image level = fixture::read_level(t.texture, i);
        test::Image want{level.width, level.height, {}};
        for (int y = 0; y < level.height; ++y) {
            for (int x = 0; x < level.width; ++x) {
                int xa = above.width > 1 ? 2 * x : 0;  // a side of 1 stays 1
                int xb = above.width > 1 ? 2 * x + 1 : 0;
                int ya = above.height > 1 ? 2 * y : 0;
                int yb = above.height > 1 ? 2 * y + 1 : 0;
                // Where a side above is already 1, both indices name the same texel, so each one
                // counts twice. The 2 x 1 step to the last level then gives (2a + 2b + 2) / 4, the
                // rounded mean of the pair.
                uint32_t block[4] = {above.at(xa, ya), above.at(xb, ya), above.at(xa, yb), above.at(xb, yb)};
                uint32_t texel = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    uint32_t sum = 0;
                    for (uint32_t p : block) sum += (p >> shift) & 0xFF;
                    // Adding 2 before the division rounds halves up: a sum of 5 gives 1, a sum of
                    // 6 gives 2. Channels are summed one at a time so no carry crosses into the
                    // next.
                    texel |= ((sum + 2) / 4) << shift;
                }
                want.pixels.push_back(texel);
            }
        }
        EXPECT_TRUE(fixture::pixels_match(want, level, 0));
        // The next level is compared with a reduction of the texture's own level, not of the
        // computed one, so one wrong level does not make all later ones fail.
        above = level;
    }
}

TEST(D3dxTextureLoad, LevelCounts) {
    // 40 x 20 becomes 64 x 32, whose full chain has 7 levels. Zero and the default ask for all of
    // them, 20 is cut to 7, and D3DX_FROM_FILE gives the single level the PNG holds.
    const std::pair<UINT, DWORD> cases[] = {{1, 1}, {0, 7}, {D3DX_DEFAULT, 7}, {3, 3}, {20, 7}, {D3DX_FROM_FILE, 1}};
    for (auto [requested, expected] : cases) {
        SCOPED_TRACE(requested);
        Texture t;
        load(&t, flat_png(40, 20), D3DX_DEFAULT, D3DX_DEFAULT, requested);
        ASSERT_EQ(t.hr, D3D_OK);
        EXPECT_EQ(t.texture->GetLevelCount(), expected);  // 64 x 32 down to 1 x 1
        EXPECT_EQ(t.info.MipLevels, 1u);
    }
}

TEST(D3dxTextureLoad, ExplicitFormatKeepsTheImageFormatInTheInformation) {
    Texture t;
    load(&t, flat_png(4, 4), D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8);
    ASSERT_EQ(t.hr, D3D_OK);
    EXPECT_EQ(t.level(0).Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(t.info.Format, D3DFMT_X8R8G8B8);
    // The PNG has no alpha, so the requested alpha channel must be filled with 0xFF.
    EXPECT_EQ(fixture::read_level(t.texture, 0).at(3, 3), 0xFF336699u);
}

TEST(D3dxTextureLoad, BadArgumentsAndPathsFailWithNoTexture) {
    test::TempDir dir;
    const std::string png = flat_png(4, 4);
    test::write_file(dir.file("good.png"), png);
    ASSERT_EQ(mkdir(dir.file("folder.png").c_str(), 0700), 0);
    // The two links point at each other, so resolving either never ends at a file. The first can
    // be made before its target exists, because symlink does not check the target.
    ASSERT_EQ(symlink(dir.file("loop_b.png").c_str(), dir.file("loop_a.png").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("loop_a.png").c_str(), dir.file("loop_b.png").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);  // opening must not wait for a writer

    // A recognisable non-null value that is only compared, never dereferenced or released. It
    // shows that a failed load leaves the output pointer as it was, not even setting it to null.
    auto* const untouched = reinterpret_cast<IDirect3DTexture9*>(uintptr_t{0x5A5A5A5A});
    // Taken before the first refused call, so a device reference kept on any failure path changes
    // the count.
    const ULONG refs = fixture::device_refs();
    struct Case {
        const char* name;
        IDirect3DDevice9* device;
        std::string path;
        bool in_memory;
        UINT width;
        D3DFORMAT format;
        DWORD filter;
        HRESULT expected;
    };
    IDirect3DDevice9* device = fixture::device();
    const std::string good = dir.file("good.png");
    // Each case breaks one argument and keeps the others valid, so the refusal can be traced to
    // it. An explicit width of 5000 is refused, whereas a default side for an image that wide is
    // capped. For the in-memory cases the path is unused.
    const Case cases[] = {
        {"no_device_file", nullptr, good, false, D3DX_DEFAULT, D3DFMT_UNKNOWN, LINEAR_MIRRORED, D3DERR_INVALIDCALL},
        {"no_device_memory", nullptr, "", true, D3DX_DEFAULT, D3DFMT_UNKNOWN, LINEAR_MIRRORED, D3DERR_INVALIDCALL},
        {"format_not_written", device, good, false, D3DX_DEFAULT, D3DFMT_R5G6B5, LINEAR_MIRRORED, D3DERR_INVALIDCALL},
        {"unknown_filter", device, "", true, D3DX_DEFAULT, D3DFMT_UNKNOWN, 9, D3DERR_INVALIDCALL},
        {"side_beyond_device", device, "", true, 5000, D3DFMT_UNKNOWN, LINEAR_MIRRORED, D3DERR_INVALIDCALL},
        {"missing_file", device, dir.file("missing.png"), false, D3DX_DEFAULT, D3DFMT_UNKNOWN, LINEAR_MIRRORED, D3DERR_INVALIDCALL},
        {"directory", device, dir.file("folder.png"), false, D3DX_DEFAULT, D3DFMT_UNKNOWN, LINEAR_MIRRORED, D3DERR_INVALIDCALL},
        {"symbolic_link_loop", device, dir.file("loop_a.png"), false, D3DX_DEFAULT, D3DFMT_UNKNOWN, LINEAR_MIRRORED, D3DERR_INVALIDCALL},
        {"fifo", device, dir.file("pipe.png"), false, D3DX_DEFAULT, D3DFMT_UNKNOWN, LINEAR_MIRRORED, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* texture = untouched;
        HRESULT hr = c.in_memory
                         ? D3DXCreateTextureFromFileInMemoryEx(c.device, png.data(), static_cast<UINT>(png.size()), c.width,
                                                               D3DX_DEFAULT, 1, 0, c.format, D3DPOOL_MANAGED, c.filter,
                                                               D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture)
                         : D3DXCreateTextureFromFileExA(c.device, c.path.c_str(), c.width, D3DX_DEFAULT, 1, 0, c.format,
                                                        D3DPOOL_MANAGED, c.filter, D3DX_FILTER_NONE, 0, nullptr, nullptr,
                                                        &texture);
        EXPECT_EQ(hr, c.expected) << std::hex << hr;
        EXPECT_EQ(texture, untouched);
        // Checked inside the loop so that a leaked reference is reported under the name of the
        // case that caused it.
        EXPECT_EQ(fixture::device_refs(), refs);
    }
    // No output pointer, no path, no data.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device, good.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, LINEAR_MIRRORED, D3DX_FILTER_NONE, 0, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    IDirect3DTexture9* texture = untouched;
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device, nullptr, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, LINEAR_MIRRORED, D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture),
              D3DERR_INVALIDCALL);
    // The size is 10 and not 0, so the call is refused for its null data pointer rather than for
    // an empty buffer.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, nullptr, 10, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, LINEAR_MIRRORED, D3DX_FILTER_NONE, 0, nullptr, nullptr,
                                                  &texture),
              D3DERR_INVALIDCALL);
    // One check covers both preceding calls, since they share this variable and neither may write
    // to it.
    EXPECT_EQ(texture, untouched);
    EXPECT_EQ(fixture::device_refs(), refs);
}

}  // namespace
