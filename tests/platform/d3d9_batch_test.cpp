// Kept drawing on the real device: calls kept until the pixels are read give the pixels
// of the same calls each read back at once, whatever happens to the caller's vertices,
// indices, states and textures after the call, at every thread count; locks and the
// destruction of a kept texture see the drawing before them; batches over the device's
// limits and single calls over a flush window come out as the same calls one by one; kept
// draws that differ in their address modes alone keep them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/platform/d3d9_support.h"

using d3dtest::Target;
using d3dtest::Vertex;

namespace {

std::vector<uint32_t> pattern(int w, int h, uint32_t seed, bool soft_alpha) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint32_t a = soft_alpha ? (x * 255 / (w - 1)) ^ (y * 8) : 0xFF;
            px[static_cast<size_t>(y) * w + x] = (a & 0xFF) << 24 | (seed >> 8);
        }
    return px;
}

std::vector<uint16_t> quad_indices(size_t quads) {
    std::vector<uint16_t> idx;
    for (uint16_t q = 0; q < quads; ++q) {
        uint16_t b = static_cast<uint16_t>(4 * q);
        for (int i : {0, 1, 2, 3, 2, 1}) idx.push_back(static_cast<uint16_t>(b + i));
    }
    return idx;
}

// Issues calls and, after each, either reads the target back (which draws everything
// kept) or scribbles over the vertices and indices it was given.
struct Calls {
    IDirect3DDevice9* d;
    bool read_each;

    void after(std::vector<Vertex>* v, std::vector<uint16_t>* idx) {
        if (read_each) {
            d3dtest::read_target(d);
            return;
        }
        if (v != nullptr)
            for (Vertex& x : *v) x = Vertex{-7, 9, 0, 1, 0x12345678, 3, 5};
        if (idx != nullptr)
            for (uint16_t& i : *idx) i = 0xFFFF;
    }
    void draw(D3DPRIMITIVETYPE type, std::vector<Vertex> v, std::vector<uint16_t> idx, UINT primitives) {
        d->SetFVF(d3dtest::FVF);
        ASSERT_EQ(d->DrawIndexedPrimitiveUP(type, 0, static_cast<UINT>(v.size()), primitives, idx.data(),
                                            D3DFMT_INDEX16, v.data(), sizeof(Vertex)),
                  D3D_OK);
        after(&v, &idx);
    }
    void quads(const std::vector<Vertex>& v) {
        draw(D3DPT_TRIANGLELIST, v, quad_indices(v.size() / 4), static_cast<UINT>(v.size() / 2));
    }
    void clear(const D3DRECT* rect, uint32_t color) {
        d->Clear(rect != nullptr ? 1 : 0, rect, D3DCLEAR_TARGET, color, 1, 0);
        after(nullptr, nullptr);
    }
};

// Clears, quads on the fast paths and off them, a fan, a strip, Gouraud and flat colour,
// with the states and textures changed between the calls.
test::Image mixed_calls(bool read_each) {
    Target t(200, 150, 0xFF102030, D3DFMT_A8R8G8B8);
    IDirect3DDevice9* d = t.device;
    IDirect3DTexture9* soft = d3dtest::make_texture(d, 64, 64, D3DFMT_A8R8G8B8, pattern(64, 64, 7, true));
    IDirect3DTexture9* odd = d3dtest::make_texture(d, 30, 18, D3DFMT_X8R8G8B8, pattern(30, 18, 11, false));
    Calls c{d, read_each};

    d3dtest::set_states(d);
    d->SetTexture(0, soft);
    c.quads(d3dtest::quad(10, 10, 150, 110, 0xFFFFFFFF, 0, 0, 1, 1, 0.3, 85, 65));
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d->SetTexture(0, odd);
    c.quads(d3dtest::quad(60, 30, 120, 90, 0x80FFC080, 0.1f, 0.2f, 2.3f, 1.7f));
    const D3DRECT hole = {50, 40, 120, 90};
    c.clear(&hole, 0x40808000);

    d->SetTexture(0, nullptr);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCALPHA);
    std::vector<Vertex> fan = {{100.3f, 75.6f, 0, 1, 0xFFFFFFFF, 0, 0}};
    for (int i = 0; i <= 6; ++i) {
        double a = i * M_PI / 3 + 0.2;
        fan.push_back({static_cast<float>(100.3 + 70 * std::cos(a)), static_cast<float>(75.6 + 70 * std::sin(a)),
                       0, 1, 0x90000000u | (0x2040F0u << (i % 3)), 0, 0});
    }
    c.draw(D3DPT_TRIANGLEFAN, fan, {0, 1, 2, 3, 4, 5, 6, 7}, 6);

    d->SetTexture(0, odd);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    std::vector<Vertex> strip;
    for (int i = 0; i < 6; ++i)
        strip.push_back({5.0f + 38 * i, 100.0f + (i % 2) * 45, 0, 1, 0xC0FFFFFF, -0.5f + i * 0.6f,
                         (i % 2) * 2.5f});
    c.draw(D3DPT_TRIANGLESTRIP, strip, {0, 1, 2, 3, 4, 5}, 4);

    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // Turned the other way round, so that clockwise culling keeps it.
    std::vector<Vertex> pair = d3dtest::quad(130, 5, 60, 60, 0xA0FF0000, 0, 0, 1, 1, -0.7, 160, 35);
    std::swap(pair[1], pair[2]);
    pair[3].diffuse = 0xFF00FF00;
    c.quads(pair);

    d3dtest::set_states(d);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetTexture(0, soft);
    std::vector<Vertex> sprites;
    for (int i = 0; i < 60; ++i) {
        std::vector<Vertex> q = d3dtest::quad(static_cast<float>(i * 37 % 190), static_cast<float>(i * 23 % 140),
                                              14, 14, 0xFFFFFFFF - static_cast<uint32_t>(i) * 0x03000507u, 0, 0,
                                              1, 1, i * 0.41, static_cast<float>(i * 37 % 190) + 7,
                                              static_cast<float>(i * 23 % 140) + 7);
        sprites.insert(sprites.end(), q.begin(), q.end());
    }
    c.quads(sprites);

    d->SetTexture(0, nullptr);
    soft->Release();
    odd->Release();
    return t.image();
}

TEST(D3D9Batch, KeptCallsGiveThePixelsOfCallsDrawnAtOnce) {
    const test::Image at_once = mixed_calls(true);
    const test::Image kept = d3dtest::at_every_thread_count([] { return mixed_calls(false); });
    EXPECT_TRUE(kept.pixels == at_once.pixels) << d3dtest::diff(kept, at_once);
}

uint32_t solid_texel(IDirect3DTexture9* tex) {
    D3DLOCKED_RECT lr;
    if (FAILED(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) return 0;
    uint32_t v = *static_cast<const uint32_t*>(lr.pBits);
    tex->UnlockRect(0);
    return v;
}

void fill_texture(IDirect3DTexture9* tex, uint32_t color) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int i = 0; i < 16 * 16; ++i) static_cast<uint32_t*>(lr.pBits)[i] = color;
    tex->UnlockRect(0);
}

// A texture changed or destroyed after a call that reads it: the call sees it as it was.
TEST(D3D9Batch, TextureLockAndDestructionComeAfterTheCallsBeforeThem) {
    d3dtest::at_every_thread_count([] {
        Target t(160, 80);
        d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_POINT, false);
        IDirect3DTexture9* tex = d3dtest::make_texture(t.device, 16, 16, D3DFMT_X8R8G8B8,
                                                       std::vector<uint32_t>(256, 0xFFFF0000));
        t.device->SetTexture(0, tex);
        d3dtest::draw_quads(t.device, d3dtest::quad(0, 0, 80, 40, 0xFFFFFFFF));
        fill_texture(tex, 0xFF00FF00);
        EXPECT_EQ(solid_texel(tex), 0xFF00FF00u);
        d3dtest::draw_quads(t.device, d3dtest::quad(80, 0, 80, 40, 0xFFFFFFFF));
        // Released by the application while bound, then destroyed by the next binding.
        tex->Release();
        IDirect3DTexture9* blue = d3dtest::make_texture(t.device, 16, 16, D3DFMT_X8R8G8B8,
                                                        std::vector<uint32_t>(256, 0xFF0000FF));
        t.device->SetTexture(0, blue);
        d3dtest::draw_quads(t.device, d3dtest::quad(0, 40, 160, 40, 0xFFFFFFFF));
        // Unbound and released: destroyed at once.
        t.device->SetTexture(0, nullptr);
        blue->Release();
        test::Image img = t.image();
        EXPECT_EQ(img.at(10, 10), 0xFFFF0000u);
        EXPECT_EQ(img.at(150, 10), 0xFF00FF00u);
        EXPECT_EQ(img.at(10, 70), 0xFF0000FFu);
        return img;
    });
}

// Calls still kept when the device is reset or released are drawn or dropped without a
// trace (the sanitizer run checks the memory).
TEST(D3D9Batch, ResetAndReleaseWithCallsKept) {
    IDirect3DDevice9* d = d3d9_test_create_device(64, 64, D3DFMT_X8R8G8B8);
    IDirect3DTexture9* tex =
        d3dtest::make_texture(d, 16, 16, D3DFMT_A8R8G8B8, std::vector<uint32_t>(256, 0x80FFFFFF));
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 32;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    ASSERT_EQ(d->Reset(&pp), D3D_OK);
    test::Image img = d3dtest::read_target(d);
    ASSERT_EQ(img.width, 32);
    for (uint32_t p : img.pixels) ASSERT_EQ(p, 0xFF000000u);  // Reset gives blank pixels
    d->BeginScene();
    d3dtest::set_states(d);
    d->SetTexture(0, tex);
    tex->Release();  // alive while bound
    d3dtest::draw_quads(d, d3dtest::quad(0, 0, 32, 32, 0xFFFFFFFF));
    d->Release();
}

// Many overlapping translucent quads: in one call, over several flush windows, and in
// calls beyond the batch's limits, the pixels are those of short batches.
TEST(D3D9Batch, LargeCallsAndLongBatchesAsCallByCall) {
    constexpr int QUADS = 20000;
    std::vector<Vertex> v;
    for (int i = 0; i < QUADS; ++i) {
        float x = static_cast<float>(i * 7 % 120), y = static_cast<float>(i * 13 % 90);
        const uint32_t color = 0x30000000u | (static_cast<uint32_t>(i) * 0x9E3779u & 0xFFFFFF);
        std::vector<Vertex> q = d3dtest::quad(x, y, 6, 5, color, 0, 0, 1, 1, i * 0.1, x + 3, y + 2);
        v.insert(v.end(), q.begin(), q.end());
    }
    auto render = [&](bool one_call, bool read_each) {
        Target t(128, 96);
        d3dtest::set_states(t.device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, true);
        t.device->SetFVF(d3dtest::FVF);
        if (one_call) {
            std::vector<uint32_t> idx;
            for (uint32_t q = 0; q < QUADS; ++q)
                for (uint32_t i : {0u, 1u, 2u, 3u, 2u, 1u}) idx.push_back(4 * q + i);
            t.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4 * QUADS, 2 * QUADS, idx.data(),
                                             D3DFMT_INDEX32, v.data(), sizeof(Vertex));
        } else {
            const uint16_t idx[6] = {0, 1, 2, 3, 2, 1};
            for (int q = 0; q < QUADS; ++q) {
                t.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16,
                                                 v.data() + 4 * q, sizeof(Vertex));
                if (read_each && q % 97 == 0) d3dtest::read_target(t.device);
            }
        }
        return t.image();
    };
    d3d9_test_set_threads(1);
    const test::Image reference = render(false, true);
    d3d9_test_set_threads(0);
    const test::Image one_call = d3dtest::at_every_thread_count([&] { return render(true, false); });
    EXPECT_TRUE(one_call.pixels == reference.pixels) << d3dtest::diff(one_call, reference);
    const test::Image calls = render(false, false);
    EXPECT_TRUE(calls.pixels == reference.pixels) << d3dtest::diff(calls, reference);
}

// Thousands of translucent calls in one batch whose states change every few calls, in runs
// that cross the flush's vertex preparation parts, and whose triangles change shape with
// the same count (the quad's other diagonal under Gouraud colours, a triangle dropped), with
// fills between them: the pixels of the same calls each drawn at once.
test::Image changing_calls(bool read_each) {
    Target t(128, 96, 0xFF203040);
    IDirect3DDevice9* d = t.device;
    IDirect3DTexture9* soft = d3dtest::make_texture(d, 16, 16, D3DFMT_A8R8G8B8, pattern(16, 16, 3, true));
    IDirect3DTexture9* odd = d3dtest::make_texture(d, 30, 18, D3DFMT_X8R8G8B8, pattern(30, 18, 5, false));
    Calls c{d, read_each};
    d3dtest::set_states(d);
    const std::vector<uint16_t> shapes[3] = {{0, 1, 2, 3, 2, 1}, {0, 1, 3, 0, 3, 2}, {0, 1, 9, 3, 2, 1}};
    for (int i = 0; i < 3000; ++i) {
        d->SetTexture(0, (i / 5) % 2 == 0 ? soft : odd);
        d->SetRenderState(D3DRS_SRCBLEND, i % 13 == 0 ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
        std::vector<Vertex> q = d3dtest::quad(static_cast<float>(i * 7 % 110), static_cast<float>(i * 11 % 80), 17,
                                              13, 0xA0FFFFFF, 0, 0, 1.3f, 1.1f, i * 0.37, static_cast<float>(i * 7 % 110) + 8,
                                              static_cast<float>(i * 11 % 80) + 6);
        for (int k = 0; k < 4; ++k) q[k].diffuse = 0x90000000u | (0x40C020u << (k * (i % 3)));
        c.draw(D3DPT_TRIANGLELIST, q, shapes[(i / 3) % 3], 2);
        if (i % 211 == 0) {
            const D3DRECT r = {i % 100, i % 70, i % 100 + 20, i % 70 + 15};
            c.clear(&r, 0x80FF8000u);
        }
    }
    d->SetTexture(0, nullptr);
    soft->Release();
    odd->Release();
    return t.image();
}

TEST(D3D9Batch, ChangingStatesAndShapesAsCallByCall) {
    d3d9_test_set_threads(1);
    const test::Image at_once = changing_calls(true);
    const test::Image kept = d3dtest::at_every_thread_count([] { return changing_calls(false); });
    EXPECT_TRUE(kept.pixels == at_once.pixels) << d3dtest::diff(kept, at_once);
}

// Kept draws alike but for their texture address modes, one after another in one batch:
// each is drawn with its own modes. Each quad maps 0..2 on a 2 x 2 texture, point sampled,
// so its columns (rows) read texels 0, 1, 2, 3 of the axis, which wrap, clamp or mirror.
TEST(D3D9Batch, KeptDrawsThatDifferOnlyInAddressModesKeepTheirModes) {
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    struct Modes {
        DWORD u, v;
    };
    const Modes modes[] = {{D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
                           {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP},
                           {D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR},
                           {D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR},
                           {D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP}};
    auto texel_index = [](DWORD mode, int i) {
        if (mode == D3DTADDRESS_CLAMP) return std::min(i, 1);
        if (mode == D3DTADDRESS_MIRROR) return i == 1 || i == 2 ? 1 : 0;
        return i % 2;
    };
    const test::Image image = d3dtest::at_every_thread_count([&] {
        Target t(8 * static_cast<int>(std::size(modes)), 8);
        d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_POINT, false);
        IDirect3DTexture9* tex = d3dtest::make_texture(t.device, 2, 2, D3DFMT_A8R8G8B8,
                                                       {texels[0], texels[1], texels[2], texels[3]});
        t.device->SetTexture(0, tex);
        for (size_t q = 0; q < std::size(modes); ++q) {
            t.device->SetSamplerState(0, D3DSAMP_ADDRESSU, modes[q].u);
            t.device->SetSamplerState(0, D3DSAMP_ADDRESSV, modes[q].v);
            d3dtest::draw_quads(t.device, d3dtest::quad(8.0f * q, 0, 8, 8, 0xFFFFFFFFu, 0, 0, 2, 2));
        }
        t.device->SetTexture(0, nullptr);
        tex->Release();
        return t.image();
    });
    for (size_t q = 0; q < std::size(modes); ++q) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const uint32_t want = texels[2 * texel_index(modes[q].v, y / 2) + texel_index(modes[q].u, x / 2)];
                ASSERT_EQ(image.at(8 * static_cast<int>(q) + x, y) & 0xFFFFFF, want & 0xFFFFFF)
                    << "quad " << q << " pixel " << x << "," << y;
            }
        }
    }
}

// Flushes back to back, each a whole-target quad that adds 1 to one channel, the channel
// going round: a band drawn twice, left out or drawn with the flush before or after it
// shows as a wrong count. Helpers woken late for one flush meet the next one here. On the
// small target every flush is shared by all the threads; the large one's flushes take
// helpers by their size, which they learn once set up, so helpers join them midway.
TEST(D3D9Batch, FlushesBackToBackEachDrawEveryBandOnce) {
    struct Case {
        int width, height;
        bool every_thread;
        int rounds;  // a multiple of 3
    };
    for (const Case c : {Case{200, 150, true, 300}, Case{1600, 1200, false, 30}}) {
        d3d9_test_set_every_thread(c.every_thread);
        for (int threads : d3dtest::THREAD_COUNTS) {
            d3d9_test_set_threads(threads);
            Target t(c.width, c.height);
            d3dtest::set_states(t.device, D3DBLEND_ONE, D3DBLEND_ONE, D3DTEXF_POINT);
            const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
            for (int r = 0; r < c.rounds; ++r) {
                ASSERT_EQ(d3dtest::draw_quads(t.device, d3dtest::quad(0, 0, w, h, 0xFF000000u | 1u << (8 * (r % 3)))),
                          D3D_OK);
                d3dtest::read_target(t.device);
            }
            const test::Image image = t.image();
            const uint32_t each = static_cast<uint32_t>(c.rounds / 3);
            const uint32_t expected = 0xFF000000u | each << 16 | each << 8 | each;
            int wrong = 0;
            for (uint32_t px : image.pixels) wrong += px != expected;
            EXPECT_EQ(wrong, 0) << c.width << "x" << c.height << ", " << threads << " threads: first pixel "
                                << std::hex << image.pixels[0];
        }
    }
    d3d9_test_set_every_thread(false);
    d3d9_test_set_threads(0);
}

// The default thread count is one per processor the process may run on, capped by
// PAKRO_THREADS when that holds a positive number and nothing else.
TEST(D3D9Batch, ThreadCountFromTheProcessorsAndTheCap) {
    unsetenv("PAKRO_THREADS");
    d3d9_test_set_threads(0);
    const int processors = d3d9_test_threads();
    EXPECT_GE(processors, 1);
    EXPECT_LE(processors, static_cast<int>(std::thread::hardware_concurrency()));
    struct Case {
        const char* cap;
        int threads;
    };
    const Case cases[] = {{"1", 1}, {"2", std::min(2, processors)}, {"100000", processors},
                          {"0", processors}, {"-3", processors}, {"two", processors},
                          {"3x", processors}, {"", processors}};
    for (const Case& c : cases) {
        setenv("PAKRO_THREADS", c.cap, 1);
        d3d9_test_set_threads(0);
        EXPECT_EQ(d3d9_test_threads(), c.threads) << '"' << c.cap << '"';
    }
    unsetenv("PAKRO_THREADS");
    d3d9_test_set_threads(0);
}

}  // namespace
