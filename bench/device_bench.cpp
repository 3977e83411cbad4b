// The software device against pixman on the same workloads, single-threaded, in the same
// run: the showcase frame at 800 x 600 and 1920 x 1080 (clear, a rotated bilinear
// picture 4.7 times the screen, the framed material with its soft band, black bars, a
// 50% dimmer) and 5120 rotated bilinear sprites of a soft disc. Each workload prints
//   <name>: pakro <ms> ms, pixman <ms> ms, ratio <pakro/pixman>
// after the benchmark table.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "bench/pixman_peer.h"

namespace {

using pixman_peer::disc_pixels;
using pixman_peer::pixman_image;
using pixman_peer::pixman_place;
using pixman_peer::pixman_solid;
using pixman_peer::PixmanSprites;
using pixman_peer::Placement;
using pixman_peer::Sprite;
using pixman_peer::SPRITE_SIDE;
using pixman_peer::sprite_layout;

constexpr int PICTURE_W = 1024, PICTURE_H = 768;
constexpr double PICTURE_ZOOM = 4.717, PICTURE_ANGLE = -10.0 * M_PI / 180.0;
constexpr double PICTURE_SHIFT_X = 27, PICTURE_SHIFT_Y = 100;
constexpr int THREADS = 2;  // the CI machines' processors

// An opaque picture with detail everywhere.
std::vector<uint32_t> picture_pixels(int w, int h) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint32_t r = (x * 255 / w) ^ (seed >> 28), g = (y * 255 / h), b = (x + y) & 0xFF;
            px[static_cast<size_t>(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return px;
}

// The material: an opaque 64-pixel frame, a 32-pixel soft alpha band inside it and a
// transparent centre; premultiplied for pixman, straight for the device.
std::vector<uint32_t> material_pixels(int w, int h, bool premultiplied) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
            uint32_t a = edge < 64 ? 255 : edge < 96 ? 255 * (96 - edge) / 32 : 0;
            uint32_t r = 200, g = 160, b = 60;
            if (premultiplied) r = r * a / 255, g = g * a / 255, b = b * a / 255;
            px[static_cast<size_t>(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
        }
    return px;
}

struct Showcase {
    Placement picture, material;
    double bar_left, bar_right;  // material's left and right edges; bars outside them
};

Showcase showcase_layout(int W, int H) {
    double fit = std::min(W / 1024.0, H / 768.0);
    Showcase s;
    s.picture = {W / 2.0 + PICTURE_SHIFT_X, H / 2.0 + PICTURE_SHIFT_Y, PICTURE_W * PICTURE_ZOOM * fit,
                 PICTURE_H * PICTURE_ZOOM * fit, PICTURE_ANGLE};
    s.material = {W / 2.0, H / 2.0, 1024 * fit, 768 * fit, 0};
    s.bar_left = W / 2.0 - 512 * fit;
    s.bar_right = W / 2.0 + 512 * fit;
    return s;
}

// ---- our device -------------------------------------------------------------------------

struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

IDirect3DTexture9* device_texture(IDirect3DDevice9* d, int w, int h, D3DFORMAT f,
                                  const std::vector<uint32_t>& px) {
    IDirect3DTexture9* t = nullptr;
    d->CreateTexture(w, h, 1, 0, f, D3DPOOL_MANAGED, &t, nullptr);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < h; ++y)
        std::copy(px.begin() + static_cast<size_t>(y) * w, px.begin() + static_cast<size_t>(y + 1) * w,
                  static_cast<uint32_t*>(lr.pBits) + static_cast<size_t>(y) * (lr.Pitch / 4));
    t->UnlockRect(0);
    return t;
}

// The quad kind's draw: states once, then per quad its texture, four vertices and the
// shared indices.
void device_states(IDirect3DDevice9* d) {
    d->SetVertexShader(nullptr);
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
}

void device_quad(IDirect3DDevice9* d, IDirect3DTexture9* tex, const Placement& p, uint32_t color) {
    static const uint16_t INDICES[6] = {0, 1, 2, 3, 2, 1};
    float c = static_cast<float>(std::cos(p.angle)), s = static_cast<float>(std::sin(p.angle));
    float px = static_cast<float>(p.cx) - 0.5f, py = static_cast<float>(p.cy) - 0.5f;
    float hw = static_cast<float>(p.w / 2), hh = static_cast<float>(p.h / 2);
    const float dx[4] = {-hw, hw, -hw, hw}, dy[4] = {-hh, -hh, hh, hh};
    const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
    Vertex q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = {px + dx[i] * c + dy[i] * s, py - dx[i] * s + dy[i] * c, 0, 1, color, u[i], v[i]};
    d->SetTexture(0, tex);
    d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, INDICES, D3DFMT_INDEX16, q, sizeof(Vertex));
}

struct DeviceShowcase {
    IDirect3DDevice9* device;
    IDirect3DTexture9* picture;
    IDirect3DTexture9* material;
    Showcase layout;
    int W, H;
    DeviceShowcase(int w, int h) : W(w), H(h) {
        device = d3d9_test_create_device(w, h, D3DFMT_X8R8G8B8);
        // The image loader fits both 1024 x 768 images into 1024 x 1024 textures.
        picture = device_texture(device, 1024, 1024, D3DFMT_X8R8G8B8, picture_pixels(1024, 1024));
        material = device_texture(device, 1024, 1024, D3DFMT_A8R8G8B8, material_pixels(1024, 1024, false));
        layout = showcase_layout(w, h);
    }
    ~DeviceShowcase() {
        device->SetTexture(0, nullptr);
        picture->Release();
        material->Release();
        device->Release();
    }
    void frame() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        device->BeginScene();
        device_states(device);
        device_quad(device, picture, layout.picture, 0xFFFFFFFF);
        device_quad(device, material, layout.material, 0xFFFFFFFF);
        double bw = layout.bar_left;
        if (bw > 0) {
            device_quad(device, nullptr, {bw / 2, H / 2.0, bw, static_cast<double>(H), 0}, 0xFF000000);
            device_quad(device, nullptr, {W - bw / 2, H / 2.0, bw, static_cast<double>(H), 0}, 0xFF000000);
        }
        device_quad(device, nullptr, {W / 2.0, H / 2.0, static_cast<double>(W), static_cast<double>(H), 0},
                    0x80000000);
        device->EndScene();
    }
};

struct DeviceSprites {
    IDirect3DDevice9* device;
    IDirect3DTexture9* disc;
    std::vector<Sprite> sprites = sprite_layout();
    DeviceSprites() {
        device = d3d9_test_create_device(800, 600, D3DFMT_X8R8G8B8);
        disc = device_texture(device, SPRITE_SIDE, SPRITE_SIDE, D3DFMT_A8R8G8B8, disc_pixels(false));
    }
    ~DeviceSprites() {
        device->SetTexture(0, nullptr);
        disc->Release();
        device->Release();
    }
    void frame() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        device->BeginScene();
        device_states(device);
        for (const Sprite& s : sprites) device_quad(device, disc, {s.x, s.y, SPRITE_SIDE, SPRITE_SIDE, s.angle}, 0xFFFFFFFF);
        device->EndScene();
    }
};

// ---- pixman -----------------------------------------------------------------------------

struct PixmanShowcase {
    std::vector<uint32_t> dst_px, picture_px, material_px;
    pixman_image_t *dst, *picture, *material;
    Showcase layout;
    int W, H;
    PixmanShowcase(int w, int h)
        : dst_px(static_cast<size_t>(w) * h), picture_px(picture_pixels(PICTURE_W, PICTURE_H)),
          material_px(material_pixels(1024, 768, true)), W(w), H(h) {
        dst = pixman_image(w, h, PIXMAN_x8r8g8b8, dst_px);
        picture = pixman_image(PICTURE_W, PICTURE_H, PIXMAN_x8r8g8b8, picture_px);
        material = pixman_image(1024, 768, PIXMAN_a8r8g8b8, material_px);
        layout = showcase_layout(w, h);
    }
    ~PixmanShowcase() {
        pixman_image_unref(dst);
        pixman_image_unref(picture);
        pixman_image_unref(material);
    }
    void frame() {
        pixman_solid(dst, PIXMAN_OP_SRC, 0xFF000000, 0, 0, W, H);
        pixman_place(picture, PICTURE_W, PICTURE_H, dst, layout.picture);
        pixman_place(material, 1024, 768, dst, layout.material);
        int bw = static_cast<int>(layout.bar_left);
        if (bw > 0) {
            pixman_solid(dst, PIXMAN_OP_OVER, 0xFF000000, 0, 0, bw, H);
            pixman_solid(dst, PIXMAN_OP_OVER, 0xFF000000, W - bw, 0, bw, H);
        }
        pixman_solid(dst, PIXMAN_OP_OVER, 0x80000000, 0, 0, W, H);
    }
};

// The comparison lines are single-threaded work on both sides.
template <typename Workload, typename... Args>
void run(benchmark::State& state, Args... args) {
    d3d9_test_set_threads(1);
    Workload w(args...);
    for (auto _ : state) {
        w.frame();
        benchmark::ClobberMemory();
    }
}

template <typename Workload, typename... Args>
void run_threaded(benchmark::State& state, Args... args) {
    d3d9_test_set_threads(THREADS);
    Workload w(args...);
    for (auto _ : state) {
        w.frame();
        benchmark::ClobberMemory();
    }
    d3d9_test_set_threads(0);
}

// Collects, per workload and renderer, the fastest repetition's mean frame time: the
// machine is shared, and the fastest run is the one least disturbed.
class Summary : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                ms[r.run_name.function_name] =
                    r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

const char* const WORKLOADS[] = {"showcase_800x600", "showcase_1920x1080", "sprites_5120"};

}  // namespace

int main(int argc, char** argv) {
    auto add = [](const char* name, auto fn, auto... args) {
        benchmark::RegisterBenchmark(name, fn, args...)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly()
            ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    };
    add("showcase_800x600/pakro", run<DeviceShowcase, int, int>, 800, 600);
    add("showcase_800x600/pixman", run<PixmanShowcase, int, int>, 800, 600);
    add("showcase_1920x1080/pakro", run<DeviceShowcase, int, int>, 1920, 1080);
    add("showcase_1920x1080/pixman", run<PixmanShowcase, int, int>, 1920, 1080);
    add("sprites_5120/pakro", run<DeviceSprites>);
    add("sprites_5120/pixman", run<PixmanSprites>);
    // The showcase frame again with the device's worker threads, for the frame budget.
    add("showcase_800x600/pakro_threads", run_threaded<DeviceShowcase, int, int>, 800, 600);
    add("showcase_1920x1080/pakro_threads", run_threaded<DeviceShowcase, int, int>, 1920, 1080);
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    for (const char* name : WORKLOADS) {
        auto a = summary.ms.find(std::string(name) + "/pakro");
        auto b = summary.ms.find(std::string(name) + "/pixman");
        if (a == summary.ms.end() || b == summary.ms.end()) continue;
        std::printf("%s: pakro %.2f ms, pixman %.2f ms, ratio %.2f\n", name, a->second, b->second,
                    a->second / b->second);
    }
    for (const char* name : {"showcase_800x600", "showcase_1920x1080"}) {
        auto t = summary.ms.find(std::string(name) + "/pakro_threads");
        if (t != summary.ms.end()) std::printf("%s with %d threads: pakro %.2f ms\n", name, THREADS, t->second);
    }
    benchmark::Shutdown();
    return 0;
}
