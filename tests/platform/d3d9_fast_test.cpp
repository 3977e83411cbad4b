// The fast paths against the general path: one table of draws, each rendered with the
// fast paths on and off; the pixels must be the same and the expected row must serve.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/platform/d3d9_support.h"

using d3dtest::Vertex;

namespace {

// Builds a table of draws and renders each one over a textured background, with the fast paths off
// and then on, comparing whole images and the names of the path taken. Each table entry holds the
// function that draws it and the row and geometry expected to serve it. Textures come from a
// generator with a fixed seed, so repeated renders start from equal texels. The switches for fast
// paths, AVX2 and threads belong to no device and outlive a render, so the parameterised test puts
// them back at its end. A last test draws target-covering layers at every thread count.
std::vector<uint32_t> pattern(int w, int h, uint32_t seed, bool soft_alpha) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The state advances once per texel in row order and wraps modulo 2^32. Size and seed
            // therefore fix the colours, and the alpha choice does not alter them.
            seed = seed * 1664525u + 1013904223u;
            uint32_t a = 0xFF;
            if (soft_alpha) {
                // A soft disc: opaque centre, transparent corners, every alpha between.
                double d = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0) / (w / 2.0);
                // The alpha falls in a straight line from the half radius to the rim: d = 0.75
                // gives 255 * 0.25 * 2 = 127.5, cut to 127. The radius is half the width even when
                // the texture is not square.
                a = d >= 1 ? 0 : d <= 0.5 ? 255 : static_cast<uint32_t>(255 * (1 - d) * 2);
            }
            // The shift drops the state's low 8 bits and leaves the top byte empty, so the alpha
            // can be put there without a mask.
            px[static_cast<size_t>(y) * w + x] = (a << 24) | (seed >> 8);
        }
    return px;
}

// The row and geometry names are checked with the fast paths on; with them off, every case must
// report "general" and "triangle".
struct Case {
    // Also becomes the test's name, so two names must still differ once their punctuation and
    // spaces have turned into underscores.
    const char* name;
    const char* row;   // the fast row expected to serve the last primitive
    const char* geometry;  // the geometry path expected for it
    D3DFORMAT target;
    // Runs after the background on a fresh target. Its last primitive must be the one under test,
    // because only the last path used is reported.
    std::function<void(IDirect3DDevice9*)> draw;
};

// Draws a textured quad with the quad kind's states and the given addressing.
void textured(IDirect3DDevice9* d, int tw, int th, D3DFORMAT fmt, bool soft, DWORD filter,
              bool blend, const std::vector<Vertex>& q, DWORD address_u = D3DTADDRESS_WRAP,
              DWORD address_v = D3DTADDRESS_WRAP) {
    IDirect3DTexture9* tex = d3dtest::make_texture(d, tw, th, fmt, pattern(tw, th, 99, soft));
    d3dtest::set_states(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, filter, blend);
    // Set after set_states, so the addressing asked for here is what the draw sees.
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, address_u);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, address_v);
    d->SetTexture(0, tex);
    d3dtest::draw_quads(d, q);
    // Unbound before the release below, so the device no longer holds the texture when the
    // caller's reference goes.
    d->SetTexture(0, nullptr);
    // Puts wrapping back for later draws on this device that set no addressing of their own, such
    // as the two separate triangles in the table.
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    tex->Release();
}

// The colour's alpha decides the expected row: with blending on, alpha 0xFF replaces the target
// and counts as a fill, while 0x80 has to mix. With blending off even alpha 0x10 is a fill.
void solid(IDirect3DDevice9* d, bool blend, const std::vector<Vertex>& q) {
    d3dtest::set_states(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, blend);
    d->SetTexture(0, nullptr);
    d3dtest::draw_quads(d, q);
}

// A background with texture detail, so blending shows differences.
void background(IDirect3DDevice9* d) {
    // One texel per pixel: 2.5 * 64 = 160 across and 1.875 * 64 = 120 down. Blending is off, so
    // nothing of the clear colour remains.
    textured(d, 64, 64, D3DFMT_X8R8G8B8, false, D3DTEXF_POINT, false,
             d3dtest::quad(0, 0, 160, 120, 0xFFFFFFFF, 0, 0, 2.5f, 1.875f));
}

// In radians, about 23 degrees: enough to take a quad off the rectangle path.
const double ROT = 0.4;

// In this table upright quads of one colour expect "rectangle" and turned ones "pair". Textured
// rows end in "_aligned" when the texture axes follow the screen's. "copy" stands where nothing
// has to be mixed, "over" where source alpha counts.
const Case CASES[] = {
    {"opaque bar", "solid_fill", "rectangle", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) { solid(d, true, d3dtest::quad(10.25f, 7.5f, 61.3f, 40.8f, 0xFF000000)); }},
    {"half dimmer", "solid_over", "rectangle", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) { solid(d, true, d3dtest::quad(0, 0, 160, 120, 0x80000000)); }},
    {"rotated fade", "solid_over", "pair", D3DFMT_A8R8G8B8,
     [](IDirect3DDevice9* d) {
         // Turned about its own centre: 20 + 100 / 2 = 70 and 20 + 60 / 2 = 50.
         solid(d, true, d3dtest::quad(20, 20, 100, 60, 0x5A3060C0, 0, 0, 1, 1, ROT, 70, 50));
     }},
    {"unblended colour", "solid_fill", "rectangle", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) { solid(d, false, d3dtest::quad(3, 4, 50, 50, 0x10FFEEDD)); }},
    {"material scaled down", "texture_linear_over_aligned", "rectangle", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         // 128 texels fall on 78.125 pixels, about 1.64 texels a pixel on both axes, so the
         // sampling steps over texels.
         textured(d, 128, 64, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true,
                  d3dtest::quad(5.3f, 9.7f, 100.0f * 0.78125f, 50.0f * 0.78125f, 0xFFFFFFFF));
     }},
    {"sprite tinted and faded", "texture_linear_over_aligned", "rectangle", D3DFMT_A8R8G8B8,
     [](IDirect3DDevice9* d) {
         textured(d, 32, 32, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true,
                  d3dtest::quad(40, 30, 45, 45, 0xA0FF8040));
     }},
    {"sprite rotated", "texture_linear_over", "pair", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         textured(d, 32, 32, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true,
                  d3dtest::quad(30, 20, 70, 70, 0xFFFFFFFF, 0, 0, 1, 1, ROT, 65, 55));
     }},
    {"sprite rotated and tinted", "texture_linear_over", "pair", D3DFMT_A8R8G8B8,
     [](IDirect3DDevice9* d) {
         textured(d, 32, 32, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true,
                  d3dtest::quad(25, 15, 80, 75, 0xB0FF9030, -0.2f, -0.1f, 1.3f, 1.2f, -1.1, 70, 55));
     }},
    {"picture turned and tinted", "texture_linear_copy", "pair", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         textured(d, 64, 32, D3DFMT_X8R8G8B8, false, D3DTEXF_LINEAR, false,
                  d3dtest::quad(-20, -10, 64 * 2.9f, 32 * 2.9f, 0xFF60C0FF, 0, 0, 1, 1, 0.7, 80, 60));
     }},
    {"sprite turned, corners mapped apart", "texture_linear_over", "pair", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         // The last corner's coordinates off the others' parallelogram: the two triangles
         // have planes of their own, and each row is split where the second begins.
         std::vector<Vertex> q = d3dtest::quad(15, 12, 110, 85, 0xFFFFFFFF, 0, 0, 1.5f, 1.5f, 0.3, 70, 55);
         // Corners at (0, 0), (1.5, 0) and (0, 1.5) would call for (1.5, 1.5) here; the last
         // corner gets (2.2, 1.1) instead.
         q[3].u += 0.7f;
         q[3].v -= 0.4f;
         textured(d, 32, 32, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true, q);
     }},
    {"picture stretched and turned", "texture_linear_copy", "pair", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         textured(d, 64, 32, D3DFMT_X8R8G8B8, false, D3DTEXF_LINEAR, false,
                  d3dtest::quad(-100, -80, 64 * 4.717f, 32 * 4.717f, 0xFFFFFFFF, 0, 0, 1, 1,
                                -10 * M_PI / 180, 80, 60));
     }},
    {"opaque picture over", "texture_linear_copy_aligned", "rectangle", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         // Blending is on, but a texture without alpha under an opaque colour gives source * 1 +
         // target * 0, so the copy row is expected.
         textured(d, 64, 32, D3DFMT_X8R8G8B8, false, D3DTEXF_LINEAR, true,
                  d3dtest::quad(12, 14, 64 * 1.9f, 32 * 1.9f, 0xFFFFFFFF, 0.1f, 0.2f, 1.3f, 0.9f));
     }},
    {"mirrored sprite", "texture_linear_over_aligned", "rectangle", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         std::vector<Vertex> q = d3dtest::quad(20, 20, 60, 40, 0xC0FFFFFF);
         // Only the positions are swapped. The texture coordinates stay with their corners, so u
         // now runs from right to left.
         std::swap(q[0].x, q[1].x);  // scale_x -1: the quad extends the other way
         std::swap(q[2].x, q[3].x);
         textured(d, 32, 32, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true, q);
     }},
    {"glyphs", "texture_point_over_aligned", "rectangle", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         textured(d, 16, 16, D3DFMT_A8R8G8B8, true, D3DTEXF_POINT, true,
                  d3dtest::quad(33, 21, 16, 16, 0xFFFFE080));
     }},
    {"mirrored quad on two planes turned", "texture_linear_over", "pair", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         // Negative width mirrors the quad, so the second triangle lies left of the first;
         // the last corner's coordinate puts it on a plane of its own.
         std::vector<Vertex> q = d3dtest::quad(90, 15, -70, 50, 0xFFFFFFFF, 0, 0, 1, 1, ROT, 55, 40);
         q[3].u = 1.4f;
         textured(d, 32, 32, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true, q);
     }},
    {"point copy", "texture_point_copy", "pair", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         // The texture has soft alpha, but with blending off it must not affect the colour, hence
         // a copy row.
         textured(d, 16, 16, D3DFMT_A8R8G8B8, true, D3DTEXF_POINT, false,
                  d3dtest::quad(10, 10, 90, 70, 0xFFFFFFFF, 0, 0, 1, 1, ROT, 50, 40));
     }},
    {"odd-sized texture turned", "texture_linear_over", "pair", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         textured(d, 30, 20, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true,
                  d3dtest::quad(10, 10, 70, 50, 0xFFFFFFFF, 0, 0, 1, 1, ROT, 45, 35));
     }},
    {"odd-sized texture wrapped turned", "texture_linear_over", "pair", D3DFMT_A8R8G8B8,
     [](IDirect3DDevice9* d) {
         // 30 and 20 are not powers of two, so a bit mask cannot wrap the index. Along u the quad
         // runs from texel -18 to 66, crossing the seam on the negative side too.
         textured(d, 30, 20, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true,
                  d3dtest::quad(7, 9, 83, 61, 0xC0FFA040, -0.6f, -1.3f, 2.2f, 1.7f, -ROT, 50, 40));
     }},
    {"clamped picture turned", "texture_linear_copy", "pair", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         // u runs from -0.5 to 1.5, so a quarter of the width on either side repeats the edge
         // texels.
         textured(d, 30, 20, D3DFMT_X8R8G8B8, false, D3DTEXF_LINEAR, false,
                  d3dtest::quad(-10, -5, 150, 110, 0xFFFFFFFF, -0.5f, -0.4f, 1.5f, 1.3f, ROT, 80, 60),
                  D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
     }},
    {"clamped power-of-two sprite", "texture_linear_over_aligned", "rectangle", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         textured(d, 32, 32, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true,
                  d3dtest::quad(11.3f, 6.6f, 77, 59, 0xFFFFFFFF, -0.3f, -0.2f, 1.4f, 1.1f),
                  D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
     }},
    {"mirrored sprite repeated", "texture_linear_over_aligned", "rectangle", D3DFMT_A8R8G8B8,
     [](IDirect3DDevice9* d) {
         textured(d, 32, 32, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true,
                  d3dtest::quad(3, 5, 141, 97, 0xE0FFFFFF, -1.3f, -0.7f, 2.1f, 1.9f),
                  D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR);
     }},
    {"odd-sized mirror and clamp turned", "texture_linear_over", "pair", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         // A different mode on each axis, so mixing up u and v would show. The 3 x 5 point sampled
         // case has the two modes the other way round.
         textured(d, 13, 7, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true,
                  d3dtest::quad(20, 15, 90, 70, 0xFFFFFFFF, -1.1f, -0.6f, 2.4f, 1.8f, ROT, 60, 50),
                  D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP);
     }},
    {"one texel wide, mirrored", "texture_linear_over_aligned", "rectangle", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         // With a single column, both horizontal neighbours of a linear sample are the same texel,
         // whatever the mirroring. The texture is opaque, so the blend comes from the 0xA0 in the
         // colour.
         textured(d, 1, 12, D3DFMT_A8R8G8B8, false, D3DTEXF_LINEAR, true,
                  d3dtest::quad(30, 20, 41, 63, 0xA0FFFFFF, -2.5f, -0.5f, 3.5f, 1.5f),
                  D3DTADDRESS_MIRROR, D3DTADDRESS_WRAP);
     }},
    {"point sampled, odd size, mirror and clamp", "texture_point_over", "pair", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         textured(d, 3, 5, D3DFMT_A8R8G8B8, true, D3DTEXF_POINT, true,
                  d3dtest::quad(10, 10, 90, 70, 0xFFFFFFFF, -1.2f, -0.8f, 2.3f, 1.6f, ROT, 50, 40),
                  D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR);
     }},
    {"far coordinates, odd size wrapped and mirrored", "texture_linear_over", "pair", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         // Biased texel indices near 2^22 + 2^21, the largest that the coordinate limit allows.
         textured(d, 15, 15, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true,
                  d3dtest::quad(5, 5, 150, 110, 0xFFFFFFFF, 139000.25f, 139000.5f, 139004.75f, 139003.5f, ROT, 80, 60),
                  D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR);
     }},
    {"two apart aligned triangles", "texture_linear_over_aligned", "pair", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         // One draw of two triangles that share no edge, each with s along x and t along
         // y but on planes of their own: the second's spans take its planes.
         IDirect3DTexture9* tex = d3dtest::make_texture(d, 32, 32, D3DFMT_A8R8G8B8, pattern(32, 32, 99, true));
         d3dtest::set_states(d);
         d->SetTexture(0, tex);
         // The first triangle's u rises 1.5 over 80 pixels and the second's 1.2 over 90, so using
         // one triangle's gradients for both gives wrong texels.
         const Vertex v[6] = {{10.5f, 8.5f, 0, 1, 0xFFFFFFFF, 0, 0},     {90.5f, 8.5f, 0, 1, 0xFFFFFFFF, 1.5f, 0},
                              {10.5f, 70.5f, 0, 1, 0xFFFFFFFF, 0, 1.2f},  {60.5f, 40.5f, 0, 1, 0xFFFFFFFF, -0.3f, 0.2f},
                              {150.5f, 40.5f, 0, 1, 0xFFFFFFFF, 0.9f, 0.2f}, {60.5f, 115.5f, 0, 1, 0xFFFFFFFF, -0.3f, 2.0f}};
         const uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
         d->SetFVF(d3dtest::FVF);
         d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 6, 2, idx, D3DFMT_INDEX16, v, sizeof(Vertex));
         d->SetTexture(0, nullptr);
         tex->Release();
     }},
    {"point copy, odd size wrapped", "texture_point_copy_aligned", "rectangle", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         textured(d, 7, 3, D3DFMT_X8R8G8B8, false, D3DTEXF_POINT, false,
                  d3dtest::quad(4, 3, 133, 91, 0xFFFFFFFF, -0.9f, -1.7f, 3.2f, 2.4f));
     }},
    {"shaded corners turned", "general", "triangle", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         // Corners of different colours need shading across the quad, so the general path is
         // expected even with the fast paths on.
         std::vector<Vertex> q = d3dtest::quad(20, 20, 80, 60, 0xC0FF0000, 0, 0, 1, 1, ROT, 60, 50);
         q[1].diffuse = 0x4000FF00;
         q[3].diffuse = 0xFF0000FF;
         textured(d, 32, 32, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true, q);
     }},
    {"odd-sized texture", "texture_linear_over_aligned", "rectangle", D3DFMT_X8R8G8B8,
     [](IDirect3DDevice9* d) {
         textured(d, 30, 20, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true,
                  d3dtest::quad(10, 10, 70, 50, 0xFFFFFFFF));
     }},
};

// GoogleTest finds this by argument lookup and prints the name in failures, instead of the bytes
// of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FastPaths : public ::testing::TestWithParam<Case> {};

// The fast rows in both of their forms (AVX2, where the processor has it, and SSE2), at
// every thread count, against the general path on one thread.
TEST_P(FastPaths, SamePixelsAsTheGeneralPath) {
    const Case& c = GetParam();
    auto render = [&](bool fast) {
        d3d9_test_set_fast_paths(fast);
        d3dtest::Target t(160, 120, 0xFF204060, c.target);
        background(t.device);
        c.draw(t.device);
        // Reading the image comes before asking for the path: draws may be kept until the pixels
        // are read, and the path is known only once they are drawn.
        test::Image image = t.image();
        D3D9PathUse used = d3d9_test_last_path();
        EXPECT_STREQ(used.span, fast ? c.row : "general");
        EXPECT_STREQ(used.geometry, fast ? c.geometry : "triangle");
        return image;
    };
    test::Image general = d3dtest::at_every_thread_count([&] { return render(false); });
    for (bool avx2 : {true, false}) {
        // The setter is the left operand, so it runs on both passes. A false result skips the AVX2
        // pass only; the SSE2 pass goes on whatever it returns.
        if (!d3d9_test_set_avx2(avx2) && avx2) continue;
        // The target is small, and a flush otherwise takes helpers by its size, so this makes the
        // threads really share it.
        d3d9_test_set_every_thread(true);
        for (int threads : {1, 3}) {
            d3d9_test_set_threads(threads);
            test::Image fast = render(true);
            EXPECT_TRUE(fast.pixels == general.pixels)
                << (avx2 ? "AVX2, " : "SSE2, ") << threads << " threads:" << d3dtest::diff(fast, general);
        }
        d3d9_test_set_every_thread(false);
    }
    // The checks above are EXPECTs, which do not leave the test, so these resets are reached after
    // a mismatch. An ASSERT would skip them and change the settings of later tests.
    d3d9_test_set_threads(0);
    d3d9_test_set_avx2(true);
    d3d9_test_set_fast_paths(true);
}

INSTANTIATE_TEST_SUITE_P(Rows, FastPaths, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n = info.param.name;
                             // Test names may hold only letters, digits and underscores: "sprite
                             // turned, corners mapped apart" becomes
                             // "sprite_turned__corners_mapped_apart". The cast matters because
                             // isalnum is undefined for negative values.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

}  // namespace

namespace {

// Primitives larger than the target, over many tiles: the pixels are those of one thread.
TEST(Threads, LargePrimitivesSamePixelsAsOneThread) {
    d3dtest::at_every_thread_count([] {
        d3dtest::Target t(400, 300, 0xFF000000);
        // Four times the target's area and turned about its centre (200, 150), so its edges lie
        // outside and every tile is covered.
        textured(t.device, 64, 32, D3DFMT_X8R8G8B8, false, D3DTEXF_LINEAR, true,
                 d3dtest::quad(-200, -150, 800, 600, 0xFFFFFFFF, 0, 0, 1, 1, -10 * M_PI / 180, 200, 150));
        textured(t.device, 128, 64, D3DFMT_A8R8G8B8, true, D3DTEXF_LINEAR, true,
                 d3dtest::quad(0, 0, 400, 300, 0xFFFFFFFF));
        // Half-transparent black over the two layers before it: each pixel depends on all three
        // draws in order, so a tile drawn twice or out of turn changes the image.
        solid(t.device, true, d3dtest::quad(0, 0, 400, 300, 0x80000000));
        return t.image();
    });
}

}  // namespace
