// Helpers of the device tests: pre-transformed vertices, quads as the quad kind builds
// them, textures from pixel lists, and the back buffer read back as an image.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "tests/support/support.h"

namespace d3dtest {

struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A w x h quad with its top-left pixel centre at (x, y): corners at x - 0.5 .. x + w - 0.5,
// in the order top-left, top-right, bottom-left, bottom-right, optionally rotated by
// angle (radians) about (cx, cy).
inline std::vector<Vertex> quad(float x, float y, float w, float h, uint32_t color,
                                float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
                                double angle = 0, float cx = 0, float cy = 0) {
    float l = x - 0.5f, t = y - 0.5f, r = l + w, b = t + h;
    std::vector<Vertex> q = {{l, t, 0, 1, color, u0, v0},
                             {r, t, 0, 1, color, u1, v0},
                             {l, b, 0, 1, color, u0, v1},
                             {r, b, 0, 1, color, u1, v1}};
    if (angle != 0) {
        float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
        for (Vertex& v : q) {
            float dx = v.x - cx, dy = v.y - cy;
            v.x = cx + dx * c + dy * s;
            v.y = cy - dx * s + dy * c;
        }
    }
    return q;
}

// Draws n quads of four vertices each with the quad kind's index pattern.
inline HRESULT draw_quads(IDirect3DDevice9* device, const std::vector<Vertex>& v) {
    std::vector<uint16_t> idx;
    for (uint16_t q = 0; q < v.size() / 4; ++q) {
        uint16_t b = static_cast<uint16_t>(4 * q);
        for (uint16_t i : {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), uint16_t(b + 2),
                           uint16_t(b + 1)})
            idx.push_back(i);
    }
    device->SetFVF(FVF);
    HRESULT r = D3D_OK;
    for (size_t q = 0; q < v.size() / 4; ++q) {
        r = device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx.data(),
                                           D3DFMT_INDEX16, v.data() + 4 * q, sizeof(Vertex));
    }
    return r;
}

// The quad kind's states: alpha blending with the given factors, modulate, filter.
inline void set_states(IDirect3DDevice9* d, DWORD src = D3DBLEND_SRCALPHA,
                       DWORD dst = D3DBLEND_INVSRCALPHA, DWORD filter = D3DTEXF_LINEAR,
                       bool blend = true) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? 1 : 0);
    d->SetRenderState(D3DRS_SRCBLEND, src);
    d->SetRenderState(D3DRS_DESTBLEND, dst);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
}

// A one-level texture holding these pixels, row by row.
inline IDirect3DTexture9* make_texture(IDirect3DDevice9* device, int w, int h, D3DFORMAT format,
                                       const std::vector<uint32_t>& pixels) {
    IDirect3DTexture9* tex = nullptr;
    if (FAILED(device->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &tex, nullptr)))
        return nullptr;
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x] = pixels[y * w + x];
    tex->UnlockRect(0);
    return tex;
}

inline test::Image read_target(IDirect3DDevice9* device) {
    test::Image img;
    IDirect3DSurface9* rt = nullptr;
    if (FAILED(device->GetRenderTarget(0, &rt))) return img;
    D3DSURFACE_DESC desc;
    rt->GetDesc(&desc);
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(rt->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        img.width = static_cast<int>(desc.Width);
        img.height = static_cast<int>(desc.Height);
        for (int y = 0; y < img.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) +
                                                                y * lr.Pitch);
            img.pixels.insert(img.pixels.end(), row, row + img.width);
        }
        rt->UnlockRect();
    }
    rt->Release();
    return img;
}

// A headless device, cleared to a colour, inside its scene.
struct Target {
    IDirect3DDevice9* device;
    Target(int w, int h, uint32_t clear = 0xFF000000u, D3DFORMAT format = D3DFMT_X8R8G8B8)
        : device(d3d9_test_create_device(w, h, format)) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
        device->BeginScene();
    }
    ~Target() { device->Release(); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    test::Image image() const { return read_target(device); }
};

// The thread counts whose pixels must be those of one thread: even and odd counts, more
// threads than a small target has tiles, and the default (every processor). The tests'
// targets are small, so they have every job shared by all the threads
// (d3d9_test_set_every_thread).
inline constexpr int THREAD_COUNTS[] = {1, 2, 3, 8, 0};

std::string diff(const test::Image& a, const test::Image& b, int limit = 5);

// Renders at every thread count, expects the pixels of one thread, and returns them.
template <typename Render>
test::Image at_every_thread_count(Render render) {
    test::Image one;
    d3d9_test_set_every_thread(true);
    for (int threads : THREAD_COUNTS) {
        d3d9_test_set_threads(threads);
        test::Image image = render();
        if (threads == 1) {
            one = image;
        } else {
            EXPECT_TRUE(image.pixels == one.pixels) << threads << " threads:" << diff(image, one);
        }
    }
    d3d9_test_set_every_thread(false);
    d3d9_test_set_threads(0);
    return one;
}

// The first pixels where two images differ, for failure messages.
inline std::string diff(const test::Image& a, const test::Image& b, int limit) {
    std::string out;
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    char line[96];
    for (int y = 0; y < a.height && limit > 0; ++y)
        for (int x = 0; x < a.width && limit > 0; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                std::snprintf(line, sizeof line, " (%d,%d): %08X vs %08X", x, y, a.at(x, y),
                              b.at(x, y));
                out += line;
                --limit;
            }
    return out;
}

}  // namespace d3dtest
