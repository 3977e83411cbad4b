// The rasteriser on the real device (headless): coverage and the fill rule, sampling,
// the stage-0 combine, every blend factor (kept together in one batch, at every thread
// count), Gouraud colour, culling and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/platform/d3d9_support.h"

using d3dtest::Target;
using d3dtest::Vertex;

namespace {

uint32_t lcg(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state;
}

TEST(D3D9Raster, QuadCoversExactlyItsPixels) {
    Target t(256, 128);
    d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_LINEAR, false);
    // The quad kind's vertices for x 100, y 50, 64 x 32: (99.5, 49.5) .. (163.5, 81.5).
    ASSERT_EQ(d3dtest::draw_quads(t.device, d3dtest::quad(100, 50, 64, 32, 0xFFFFFFFF)), D3D_OK);
    test::Image img = t.image();
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            bool inside = x >= 100 && x <= 163 && y >= 50 && y <= 81;
            ASSERT_EQ(img.at(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

// Translucent triangles that share edges: every pixel is blended at most once, and a
// fan leaves no hole inside its polygon.
TEST(D3D9Raster, SharedEdgesBlendEachPixelOnce) {
    for (bool fast : {true, false}) {
        d3d9_test_set_fast_paths(fast);
        Target t(200, 200);
        d3dtest::set_states(t.device);
        // A rotated quad (two triangles sharing a diagonal) and a hexagon fan about a
        // centre that is not on the pixel grid.
        std::vector<Vertex> q = d3dtest::quad(20, 20, 70, 45, 0x80FFFFFF, 0, 0, 1, 1, 0.37, 55, 42);
        d3dtest::draw_quads(t.device, q);
        std::vector<Vertex> fan = {{140.3f, 140.7f, 0, 1, 0x80FFFFFF, 0, 0}};
        for (int i = 0; i <= 6; ++i) {
            double a = i * M_PI / 3 + 0.1;
            fan.push_back({static_cast<float>(140.3 + 45 * std::cos(a)),
                           static_cast<float>(140.7 + 45 * std::sin(a)), 0, 1, 0x80FFFFFF, 0, 0});
        }
        std::vector<uint16_t> idx = {0, 1, 2, 3, 4, 5, 6, 7};
        t.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLEFAN, 0, 8, 6, idx.data(), D3DFMT_INDEX16,
                                         fan.data(), sizeof(Vertex));
        test::Image img = t.image();
        const uint32_t once = 0xFF808080u;  // white at alpha 128 over black
        int covered = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                uint32_t p = img.at(x, y);
                ASSERT_TRUE(p == 0xFF000000u || p == once) << x << "," << y << std::hex << " " << p;
                if (std::hypot(x - 140.3, y - 140.7) < 37) {
                    ASSERT_EQ(p, once) << x << "," << y;
                }
                covered += p == once;
            }
        // 70 x 45 plus a hexagon of circumradius 45: the area, to within an edge's pixels.
        double area = 70 * 45 + 1.5 * std::sqrt(3.0) * 45 * 45;
        EXPECT_NEAR(covered, area, 0.03 * area);
    }
    d3d9_test_set_fast_paths(true);
}

TEST(D3D9Raster, FillRuleOwnsTopAndLeftEdges) {
    // A right triangle with corners on pixel centres: (10,10) (20,10) (10,20). The top and
    // left edges are in, the hypotenuse's centres are out.
    Target t(32, 32);
    d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_POINT, false);
    std::vector<Vertex> v = {{10, 10, 0, 1, 0xFFFFFFFF, 0, 0},
                             {20, 10, 0, 1, 0xFFFFFFFF, 0, 0},
                             {10, 20, 0, 1, 0xFFFFFFFF, 0, 0}};
    uint16_t idx[3] = {0, 1, 2};
    t.device->SetFVF(d3dtest::FVF);
    t.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, idx, D3DFMT_INDEX16, v.data(),
                                     sizeof(Vertex));
    test::Image img = t.image();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool inside = x >= 10 && y >= 10 && (x - 10) + (y - 10) < 10;
            ASSERT_EQ(img.at(x, y) == 0xFFFFFFFFu, inside) << x << "," << y;
        }
}

// Whether the triangle covers pixel centre (px, py): every edge function of the snapped
// vertices, taken clockwise on screen, >= 0, and > 0 unless a top or left edge.
bool covers(const Vertex* t, int px, int py) {
    int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = std::llrint(t[i].x * 256.0);
        y[i] = std::llrint(t[i].y * 256.0);
    }
    int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0) return false;
    if (area < 0) {
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
    }
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        int64_t dx = x[j] - x[i], dy = y[j] - y[i];
        int64_t e = dx * (256 * py - y[i]) - dy * (256 * px - x[i]);
        if (e < (dy < 0 || (dy == 0 && dx > 0) ? 0 : 1)) return false;
    }
    return true;
}

// Random triangles in one draw of two, half of them sharing an edge, added on black:
// each pixel holds as many steps as triangles cover its centre by the top-left rule.
// Vertices on whole, half and quarter pixels give horizontal edges, middle vertices on
// a row, centres on edges and triangles of one row or none; the target's bands of four
// rows cut triangles part way down, and some vertices lie outside it.
TEST(D3D9Raster, CoverageMatchesEdgeFunctions) {
    const int w = 48, h = 64;
    const uint32_t step = 0x40;
    uint32_t seed = 12345;
    for (int n = 0; n < 600; ++n) {
        const int grid = n % 3 == 0 ? 1 : n % 3 == 1 ? 2 : 4;
        auto coord = [&](int lo, int hi) {
            return static_cast<float>(lo * grid + static_cast<int>(lcg(seed) >> 8) % ((hi - lo) * grid + 1)) / grid;
        };
        Vertex v[6];
        for (Vertex& p : v) p = {coord(-6, w + 6), coord(-6, h + 6), 0, 1, 0xFF000000u | step * 0x010101u, 0, 0};
        // Small triangles (a few pixels a side) as often as large ones.
        if (n % 2 == 0)
            for (int i = 1; i < 6; ++i) {
                v[i].x = v[0].x + coord(-4, 4);
                v[i].y = v[0].y + coord(-4, 4);
            }
        if (n % 4 < 2) {
            v[3] = v[1];
            v[4] = v[0];
        }
        for (bool fast : {true, false}) {
            d3d9_test_set_fast_paths(fast);
            Target t(w, h);
            d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ONE, D3DTEXF_POINT, true);
            const uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
            t.device->SetFVF(d3dtest::FVF);
            t.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 6, 2, idx, D3DFMT_INDEX16, v,
                                             sizeof(Vertex));
            test::Image img = t.image();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint32_t count = (covers(v, x, y) ? 1 : 0) + (covers(v + 3, x, y) ? 1 : 0);
                    ASSERT_EQ(img.at(x, y), 0xFF000000u | count * step * 0x010101u)
                        << "case " << n << (fast ? " fast" : " general") << " at " << x << "," << y;
                }
        }
    }
    d3d9_test_set_fast_paths(true);
}

TEST(D3D9Raster, LinearFilterMappedTexelToPixelReproducesTheTexture) {
    const int w = 16, h = 8;
    std::vector<uint32_t> px(w * h);
    uint32_t seed = 7;
    for (uint32_t& p : px) p = lcg(seed);
    for (bool fast : {true, false}) {
        d3d9_test_set_fast_paths(fast);
        Target t(64, 64, 0, D3DFMT_A8R8G8B8);
        IDirect3DTexture9* tex = d3dtest::make_texture(t.device, w, h, D3DFMT_A8R8G8B8, px);
        ASSERT_NE(tex, nullptr);
        d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_LINEAR, false);
        t.device->SetTexture(0, tex);
        d3dtest::draw_quads(t.device, d3dtest::quad(10, 20, w, h, 0xFFFFFFFF));
        test::Image img = t.image();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(img.at(10 + x, 20 + y), px[y * w + x]) << x << "," << y;
        t.device->SetTexture(0, nullptr);
        tex->Release();
    }
    d3d9_test_set_fast_paths(true);
}

TEST(D3D9Raster, LinearWeightsAndWrapAddressing) {
    // Four grey texels 0, 64, 128, 192 stretched to eight pixels: centres fall at texel
    // coordinates x / 2 - 0.25, and the first pixel wraps to the last texel.
    Target t(16, 4);
    std::vector<uint32_t> px;
    for (uint32_t g : {0u, 64u, 128u, 192u}) px.push_back(0xFF000000u | g * 0x010101u);
    IDirect3DTexture9* tex = d3dtest::make_texture(t.device, 4, 1, D3DFMT_X8R8G8B8, px);
    d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_LINEAR, false);
    t.device->SetTexture(0, tex);
    d3dtest::draw_quads(t.device, d3dtest::quad(0, 0, 8, 1, 0xFFFFFFFF));
    test::Image img = t.image();
    const uint32_t expected[4] = {48, 16, 48, 80};  // 0.25*192, 0.25*64, 0.75*64, ...
    for (int x = 0; x < 4; ++x) EXPECT_EQ(img.at(x, 0) & 0xFF, expected[x]) << x;
    t.device->SetTexture(0, nullptr);
    tex->Release();
}

// Two texels, black and white, stretched over 173 pixels along either axis: each pixel's
// exact value is 255 times its distance from the black texel's centre. Weights of the
// coordinate rounded to 1/256 texel keep every pixel within one level of it (truncating to
// 1/128 texel would leave some two away).
TEST(D3D9Raster, BilinearWithinOneLevelOfTheExactWeights) {
    constexpr int N = 173;
    for (bool fast : {true, false}) {
        d3d9_test_set_fast_paths(fast);
        for (bool vertical : {false, true}) {
            Target t(vertical ? 1 : N, vertical ? N : 1);
            IDirect3DTexture9* tex = d3dtest::make_texture(t.device, vertical ? 1 : 2, vertical ? 2 : 1,
                                                           D3DFMT_X8R8G8B8, {0xFF000000u, 0xFFFFFFFFu});
            d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_LINEAR, false);
            t.device->SetTexture(0, tex);
            // From the first texel's centre (0.25) to the second's (0.75).
            d3dtest::draw_quads(t.device, vertical ? d3dtest::quad(0, 0, 1, N, 0xFFFFFFFF, 0, 0.25f, 1, 0.75f)
                                                   : d3dtest::quad(0, 0, N, 1, 0xFFFFFFFF, 0.25f, 0, 0.75f, 1));
            test::Image img = t.image();
            for (int i = 0; i < N; ++i) {
                const double exact = 255.0 * (i + 0.5) / N;
                const uint32_t got = (vertical ? img.at(0, i) : img.at(i, 0)) & 0xFF;
                EXPECT_LT(std::fabs(got - exact), 1.0) << (fast ? "fast, " : "general, ")
                                                       << (vertical ? "row " : "column ") << i << ": " << got;
            }
            t.device->SetTexture(0, nullptr);
            tex->Release();
        }
    }
    d3d9_test_set_fast_paths(true);
}

// Texture coordinates up to the limit of +-2^21 texels keep their exact texels under both
// filters (the biased fixed-point coordinate does not overflow); beyond it the triangles
// skip.
TEST(D3D9Raster, TextureCoordinatesAtTheirLimit) {
    const std::vector<uint32_t> px = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    struct Case {
        float u0;  // the quad maps u0 .. u0 + 1 (4 texels) on 4 pixels
        bool drawn;
    };
    // 4 * 524287 + 4 = 2^21 texels: the far edge on the limit; -524288 puts the near one on it.
    const Case cases[] = {{524287.0f, true}, {-524288.0f, true}, {524288.0f, false}, {-524289.0f, false}};
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
        for (const Case& c : cases) {
            Target t(4, 1);
            IDirect3DTexture9* tex = d3dtest::make_texture(t.device, 4, 1, D3DFMT_X8R8G8B8, px);
            d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, filter, false);
            t.device->SetTexture(0, tex);
            d3dtest::draw_quads(t.device, d3dtest::quad(0, 0, 4, 1, 0xFFFFFFFF, c.u0, 0, c.u0 + 1, 1));
            test::Image img = t.image();
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(img.at(x, 0), c.drawn ? px[x] : 0xFF000000u) << "filter " << filter << ", u " << c.u0 << ", x " << x;
            t.device->SetTexture(0, nullptr);
            tex->Release();
        }
}

// A texture mapped texel to pixel, shifted by whole periods up to the limit of +-2^21
// texels, gives back its texels exactly under both filters, for small triangles and for
// large ones (64 K pixels and more, whose texture planes take wider arithmetic).
TEST(D3D9Raster, TexelToPixelAtEverySizeAndOffset) {
    struct Case {
        int side;
        float periods;  // the quad maps u from periods to periods + 1
    };
    const Case cases[] = {{8, 0}, {8, 262143}, {8, -262144}, {256, 0}, {256, 8191}, {256, -8192}};
    for (const Case& c : cases) {
        const int n = c.side;
        std::vector<uint32_t> px(static_cast<size_t>(n) * n);
        uint32_t seed = static_cast<uint32_t>(n);
        for (uint32_t& p : px) p = lcg(seed) | 0xFF000000u;
        for (bool fast : {true, false})
            for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
                d3d9_test_set_fast_paths(fast);
                Target t(n, n);
                IDirect3DTexture9* tex = d3dtest::make_texture(t.device, n, n, D3DFMT_X8R8G8B8, px);
                d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, filter, false);
                t.device->SetTexture(0, tex);
                d3dtest::draw_quads(t.device, d3dtest::quad(0, 0, static_cast<float>(n), static_cast<float>(n),
                                                            0xFFFFFFFF, c.periods, 0, c.periods + 1, 1));
                test::Image img = t.image();
                int wrong = 0;
                for (int y = 0; y < n; ++y)
                    for (int x = 0; x < n; ++x)
                        if (img.at(x, y) != px[static_cast<size_t>(y) * n + x] && ++wrong <= 3)
                            ADD_FAILURE() << "side " << n << ", periods " << c.periods << ", filter " << filter
                                          << (fast ? ", fast" : ", general") << ": pixel " << x << ", " << y
                                          << " is " << std::hex << img.at(x, y) << ", texel "
                                          << px[static_cast<size_t>(y) * n + x] << std::dec;
                EXPECT_EQ(wrong, 0) << "side " << n << ", periods " << c.periods;
                t.device->SetTexture(0, nullptr);
                tex->Release();
            }
    }
    d3d9_test_set_fast_paths(true);
}

TEST(D3D9Raster, PointFilterWrapsRepeatedCoordinates) {
    Target t(16, 2);
    std::vector<uint32_t> px = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    IDirect3DTexture9* tex = d3dtest::make_texture(t.device, 4, 1, D3DFMT_X8R8G8B8, px);
    d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_POINT, false);
    t.device->SetTexture(0, tex);
    d3dtest::draw_quads(t.device, d3dtest::quad(0, 0, 12, 1, 0xFFFFFFFF, 0, 0, 3, 1));
    test::Image img = t.image();
    for (int x = 0; x < 12; ++x) EXPECT_EQ(img.at(x, 0), px[x % 4]) << x;
    t.device->SetTexture(0, nullptr);
    tex->Release();
}

// Modulate of texture and diffuse; a stage without a texture reads as opaque white.
TEST(D3D9Raster, ModulateWithAndWithoutTexture) {
    Target t(8, 8, 0, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* tex = d3dtest::make_texture(t.device, 1, 1, D3DFMT_A8R8G8B8, {0x80FF8040});
    d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_POINT, false);
    t.device->SetTexture(0, tex);
    d3dtest::draw_quads(t.device, d3dtest::quad(0, 0, 2, 2, 0x8080FFFF));
    t.device->SetTexture(0, nullptr);
    d3dtest::draw_quads(t.device, d3dtest::quad(4, 4, 2, 2, 0x8080FFFF));
    test::Image img = t.image();
    // round(128*128/255) = 64, round(255*128/255) = 128, 128, 64.
    EXPECT_EQ(img.at(1, 1), 0x40808040u);
    EXPECT_EQ(img.at(5, 5), 0x8080FFFFu);
    tex->Release();
}

// One table over the thirteen blend factors, each as the source factor (destination
// ZERO) and as the destination factor (source ONE, which also shows the clamp).
TEST(D3D9Raster, EveryBlendFactor) {
    struct Row {
        DWORD factor;
        uint32_t f[4];  // factor for a, r, g, b as the source factor
        uint32_t g[4];  // factor for a, r, g, b as the destination factor
    };
    // Source 0x80C04020 over destination 0x6030A0F0.
    const uint32_t S[4] = {0x80, 0xC0, 0x40, 0x20};
    const uint32_t D[4] = {0x60, 0x30, 0xA0, 0xF0};
    const Row rows[] = {
        {D3DBLEND_ZERO, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {D3DBLEND_ONE, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {D3DBLEND_SRCCOLOR, {0x80, 0xC0, 0x40, 0x20}, {0x80, 0xC0, 0x40, 0x20}},
        {D3DBLEND_INVSRCCOLOR, {0x7F, 0x3F, 0xBF, 0xDF}, {0x7F, 0x3F, 0xBF, 0xDF}},
        {D3DBLEND_SRCALPHA, {0x80, 0x80, 0x80, 0x80}, {0x80, 0x80, 0x80, 0x80}},
        {D3DBLEND_INVSRCALPHA, {0x7F, 0x7F, 0x7F, 0x7F}, {0x7F, 0x7F, 0x7F, 0x7F}},
        {D3DBLEND_DESTALPHA, {0x60, 0x60, 0x60, 0x60}, {0x60, 0x60, 0x60, 0x60}},
        {D3DBLEND_INVDESTALPHA, {0x9F, 0x9F, 0x9F, 0x9F}, {0x9F, 0x9F, 0x9F, 0x9F}},
        {D3DBLEND_DESTCOLOR, {0x60, 0x30, 0xA0, 0xF0}, {0x60, 0x30, 0xA0, 0xF0}},
        {D3DBLEND_INVDESTCOLOR, {0x9F, 0xCF, 0x5F, 0x0F}, {0x9F, 0xCF, 0x5F, 0x0F}},
        {D3DBLEND_SRCALPHASAT, {255, 0x80, 0x80, 0x80}, {255, 0x80, 0x80, 0x80}},
        // The "both" factors set the other side too: (As, 1-As) and (1-As, As).
        {D3DBLEND_BOTHSRCALPHA, {0x80, 0x80, 0x80, 0x80}, {0x7F, 0x7F, 0x7F, 0x7F}},
        {D3DBLEND_BOTHINVSRCALPHA, {0x7F, 0x7F, 0x7F, 0x7F}, {0x80, 0x80, 0x80, 0x80}},
    };
    auto expect = [](uint32_t s, uint32_t fs, uint32_t d, uint32_t fd) {
        long v = std::lround((s * fs + d * fd) / 255.0);
        return static_cast<uint32_t>(v > 255 ? 255 : v);
    };
    // Every case in a cell of its own, four rows apart, drawn in one batch: each kept call
    // keeps its own factors, at every thread count.
    constexpr int CASES = 2 * static_cast<int>(sizeof rows / sizeof rows[0]);
    test::Image img = d3dtest::at_every_thread_count([&] {
        Target t(4, 4 * CASES, 0x6030A0F0u, D3DFMT_A8R8G8B8);
        for (int k = 0; k < CASES; ++k) {
            const Row& row = rows[k / 2];
            const bool as_source = k % 2 == 0;
            DWORD src = as_source ? row.factor : D3DBLEND_ONE;
            DWORD dst = as_source ? D3DBLEND_ZERO : row.factor;
            d3dtest::set_states(t.device, src, dst, D3DTEXF_POINT, true);
            d3dtest::draw_quads(t.device, d3dtest::quad(1, 4.0f * k + 1, 2, 2, 0x80C04020));
        }
        return t.image();
    });
    ASSERT_EQ(img.height, 4 * CASES);
    for (int k = 0; k < CASES; ++k) {
        const Row& row = rows[k / 2];
        const bool as_source = k % 2 == 0;
        bool both = row.factor == D3DBLEND_BOTHSRCALPHA || row.factor == D3DBLEND_BOTHINVSRCALPHA;
        uint32_t got = img.at(1, 4 * k + 1);
        uint32_t want = 0;
        for (int c = 0; c < 4; ++c) {
            uint32_t fs, fd;
            if (as_source) {
                fs = row.f[c];
                fd = both ? row.g[c] : 0;
            } else {
                // As a destination factor, a "both" factor stands for its destination half.
                fs = 255;
                fd = row.g[c];
            }
            want |= expect(S[c], fs, D[c], fd) << (24 - 8 * c);
        }
        EXPECT_EQ(got, want) << "factor " << row.factor << (as_source ? " as source" : " as destination")
                             << std::hex << " got " << got << " want " << want;
        EXPECT_EQ(img.at(0, 4 * k), 0x6030A0F0u) << "cell " << k << " is drawn outside its quad";
    }
}

TEST(D3D9Raster, GouraudColourAcrossAQuad) {
    Target t(256, 2);
    d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_POINT, false);
    std::vector<Vertex> q = d3dtest::quad(0, 0, 256, 1, 0xFF000000);
    q[1].diffuse = q[3].diffuse = 0xFFFFFFFF;
    d3dtest::draw_quads(t.device, q);
    test::Image img = t.image();
    uint32_t last = 0;
    for (int x = 0; x < 256; ++x) {
        uint32_t p = img.at(x, 0);
        uint32_t g = p & 0xFF;
        ASSERT_EQ(p, 0xFF000000u | g * 0x010101u) << x;  // grey: channels move together
        ASSERT_GE(g, last) << x;
        last = g;
    }
    // At pixel centre x the value is 255 (x + 0.5) / 256, rounded.
    EXPECT_EQ(img.at(0, 0) & 0xFF, 0u);
    EXPECT_EQ(img.at(128, 0) & 0xFF, 128u);
    EXPECT_EQ(img.at(255, 0) & 0xFF, 255u);
}

TEST(D3D9Raster, CullModes) {
    struct Case {
        DWORD cull;
        bool clockwise;
        bool drawn;
    };
    const Case cases[] = {{D3DCULL_CCW, true, true},  {D3DCULL_CCW, false, false},
                          {D3DCULL_CW, true, false},  {D3DCULL_CW, false, true},
                          {D3DCULL_NONE, true, true}, {D3DCULL_NONE, false, true}};
    for (const Case& c : cases) {
        Target t(16, 16);
        d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_POINT, false);
        t.device->SetRenderState(D3DRS_CULLMODE, c.cull);
        // Top-left, top-right, bottom-left is clockwise on a screen whose y grows down.
        std::vector<Vertex> v = {{2, 2, 0, 1, 0xFFFFFFFF, 0, 0},
                                 {12, 2, 0, 1, 0xFFFFFFFF, 0, 0},
                                 {2, 12, 0, 1, 0xFFFFFFFF, 0, 0}};
        if (!c.clockwise) std::swap(v[1], v[2]);
        uint16_t idx[3] = {0, 1, 2};
        t.device->SetFVF(d3dtest::FVF);
        t.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, idx, D3DFMT_INDEX16, v.data(),
                                         sizeof(Vertex));
        EXPECT_EQ(t.image().at(4, 4) == 0xFFFFFFFFu, c.drawn) << c.cull << " " << c.clockwise;
    }
}

// A picture far larger than the screen, rotated: every pixel covered, nothing written
// outside (the sanitizer run watches the buffer). Out-of-range and non-finite vertices
// skip their triangle.
TEST(D3D9Raster, HugeRotatedQuadAndWildVertices) {
    Target t(800, 600);
    d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_LINEAR, false);
    IDirect3DTexture9* tex = d3dtest::make_texture(t.device, 2, 2, D3DFMT_X8R8G8B8,
                                                   {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    t.device->SetTexture(0, tex);
    float w = 1024 * 4.717f * 0.78125f, h = 768 * 4.717f * 0.78125f;
    d3dtest::draw_quads(t.device, d3dtest::quad(400 - w / 2 + 27, 300 - h / 2 + 100, w, h,
                                                0xFFFFFFFF, 0, 0, 1, 1, -10 * M_PI / 180,
                                                400 + 27, 300 + 100));
    test::Image img = t.image();
    for (uint32_t p : img.pixels) ASSERT_EQ(p, 0xFFFFFFFFu);

    t.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    std::vector<Vertex> wild = d3dtest::quad(10, 10, 20, 20, 0xFFFFFFFF);
    wild[1].x = 3e6f;
    wild.insert(wild.end(), {{10, 10, 0, 1, 0xFFFFFFFF, NAN, 0},
                             {20, 10, 0, 1, 0xFFFFFFFF, 1, 0},
                             {10, 20, 0, 1, 0xFFFFFFFF, 0, 1},
                             {20, 20, 0, 1, 0xFFFFFFFF, 1, INFINITY}});
    EXPECT_EQ(d3dtest::draw_quads(t.device, wild), D3D_OK);
    // The first quad keeps its triangle without the far vertex (3, 2, 1 has it too: both
    // go), the second loses the triangles that touch a non-finite coordinate.
    img = t.image();
    for (uint32_t p : img.pixels) ASSERT_EQ(p, 0xFF000000u);
    t.device->SetTexture(0, nullptr);
    tex->Release();
}

TEST(D3D9Raster, ClearClipsItsRectangles) {
    Target t(16, 16);
    D3DRECT rects[2] = {{-5, -5, 4, 3}, {12, 14, 40, 40}};
    t.device->Clear(2, rects, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
    test::Image img = t.image();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool in = (x < 4 && y < 3) || (x >= 12 && y >= 14);
            ASSERT_EQ(img.at(x, y), in ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
        }
}

}  // namespace
