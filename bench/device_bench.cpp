// The software device against its peers on the same workloads (bench/workloads.h), in
// the same run: the showcase frame at 800 x 600, 1920 x 1080 and 3840 x 2160, and 5120
// rotated bilinear sprites of a soft disc. After the benchmark table it prints
//   <name>: pakro <ms> ms, pixman <ms> ms, ratio <pakro/pixman>      one thread each
//   <name>_one_thread: pakro <ms> ms, llvmpipe <ms> ms, ratio <r>    one thread each
//   <name>_threads: pakro <ms> ms, llvmpipe <ms> ms, ratio <r>       all processors each
// and the showcase frame with clamp addressing and textures whose sides are not powers of
// two against the program's frame, one thread each:
//   general_states_800x600: pakro <ms> ms, fast <ms> ms, ratio <general/fast>
// Mesa's llvmpipe draws through OSMesa in a child process (bench/llvmpipe/), as textured
// blended quads, with LP_NUM_THREADS set to the thread count.
// Last comes the table of every line that has a target (bench/targets.h).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "bench/pixman_peer.h"
#include "bench/targets.h"
#include "bench/workloads.h"

namespace {

using pixman_peer::pixman_image;
using pixman_peer::pixman_place;
using pixman_peer::pixman_solid;
using pixman_peer::PixmanSprites;
using workloads::disc_pixels;
using workloads::material_pixels;
using workloads::picture_pixels;
using workloads::PICTURE_H;
using workloads::PICTURE_W;
using workloads::Placement;
using workloads::Showcase;
using workloads::showcase_layout;
using workloads::Sprite;
using workloads::SPRITE_SIDE;
using workloads::sprite_layout;

constexpr int THREADS = 2;  // the CI machines' processors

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
void device_states(IDirect3DDevice9* d, DWORD address) {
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
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
}

void device_quad(IDirect3DDevice9* d, IDirect3DTexture9* tex, const Placement& p, uint32_t color) {
    static const uint16_t INDICES[6] = {0, 1, 2, 3, 2, 1};
    const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
    // Pixel centres lie on integers.
    const workloads::Corners c = workloads::quad_corners(p);
    Vertex q[4];
    for (int i = 0; i < 4; ++i) q[i] = {c.x[i] - 0.5f, c.y[i] - 0.5f, 0, 1, color, u[i], v[i]};
    d->SetTexture(0, tex);
    d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, INDICES, D3DFMT_INDEX16, q, sizeof(Vertex));
}

// The showcase frame as the program draws it (the image loader fits both 1024 x 768
// images into 1024 x 1024 textures; wrap addressing), or with the states that the fast
// rows once left to the general span: clamp addressing and 1024 x 768 textures.
enum class States { fast, general };

struct DeviceShowcase {
    IDirect3DDevice9* device;
    IDirect3DTexture9* picture;
    IDirect3DTexture9* material;
    Showcase layout;
    int W, H;
    DWORD address;
    DeviceShowcase(int w, int h, States states = States::fast) : W(w), H(h) {
        device = d3d9_test_create_device(w, h, D3DFMT_X8R8G8B8);
        const int th = states == States::fast ? 1024 : 768;
        picture = device_texture(device, 1024, th, D3DFMT_X8R8G8B8, picture_pixels(1024, th));
        material = device_texture(device, 1024, th, D3DFMT_A8R8G8B8, material_pixels(1024, th, false));
        address = states == States::fast ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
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
        device_states(device, address);
        device_quad(device, picture, layout.picture, 0xFFFFFFFF);
        device_quad(device, material, layout.material, 0xFFFFFFFF);
        for (const workloads::PlainQuad& q : workloads::showcase_plain_quads(layout, W, H))
            device_quad(device, nullptr, q.place, q.color);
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
        device_states(device, D3DTADDRESS_WRAP);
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

// threads: the device's thread count (pixman always works on one).
template <typename Workload, typename... Args>
void run(benchmark::State& state, int threads, Args... args) {
    d3d9_test_set_threads(threads);
    Workload w(args...);
    for (auto _ : state) {
        w.frame();
        benchmark::ClobberMemory();
    }
    d3d9_test_set_threads(0);
}

// Runs the llvmpipe peer on a workload with LP_NUM_THREADS = threads; its frame time in
// milliseconds, or a negative value when it did not run.
double llvmpipe_ms(const std::vector<std::string>& workload, int threads) {
    int out[2];
    if (pipe(out) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
        std::vector<char*> argv = {const_cast<char*>(PAKRO_LLVMPIPE_PEER)};
        for (const std::string& a : workload) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(PAKRO_LLVMPIPE_PEER, argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::strtod(text.c_str(), nullptr);
}

// The llvmpipe figures by benchmark name, each the peer's fastest repetition.
std::map<std::string, double>& llvmpipe_results() {
    static std::map<std::string, double> results;
    return results;
}

void run_llvmpipe(benchmark::State& state, std::string name, std::vector<std::string> workload, int threads) {
    for (auto _ : state) {
        const double ms = llvmpipe_ms(workload, threads);
        if (ms <= 0) {
            state.SkipWithError("the llvmpipe peer did not run");
            return;
        }
        state.SetIterationTime(ms / 1e3);
        llvmpipe_results()[name] = ms;
    }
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
const char* const LLVMPIPE_WORKLOADS[] = {"sprites_5120", "showcase_1920x1080", "showcase_3840x2160"};

}  // namespace

int main(int argc, char** argv) {
    auto add = [](const std::string& name, auto fn, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), fn, args...)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly()
            ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    };
    const int machine = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    add("showcase_800x600/pakro", run<DeviceShowcase, int, int>, 1, 800, 600);
    add("showcase_800x600/pixman", run<PixmanShowcase, int, int>, 1, 800, 600);
    add("showcase_1920x1080/pakro", run<DeviceShowcase, int, int>, 1, 1920, 1080);
    add("showcase_1920x1080/pixman", run<PixmanShowcase, int, int>, 1, 1920, 1080);
    add("sprites_5120/pakro", run<DeviceSprites>, 1);
    add("sprites_5120/pixman", run<PixmanSprites>, 1);
    add("general_states_800x600/pakro", run<DeviceShowcase, int, int, States>, 1, 800, 600, States::general);
    // The showcase frame again with the device's worker threads, for the frame budget.
    add("showcase_800x600/pakro_threads", run<DeviceShowcase, int, int>, THREADS, 800, 600);
    add("showcase_1920x1080/pakro_threads", run<DeviceShowcase, int, int>, THREADS, 1920, 1080);
    // Against llvmpipe: one thread each, and every processor each.
    add("showcase_3840x2160/pakro", run<DeviceShowcase, int, int>, 1, 3840, 2160);
    add("sprites_5120/pakro_all", run<DeviceSprites>, machine);
    add("showcase_1920x1080/pakro_all", run<DeviceShowcase, int, int>, machine, 1920, 1080);
    add("showcase_3840x2160/pakro_all", run<DeviceShowcase, int, int>, machine, 3840, 2160);
    for (const char* name : LLVMPIPE_WORKLOADS) {
        int w = 800, h = 600;
        std::sscanf(name, "showcase_%dx%d", &w, &h);
        const std::vector<std::string> workload =
            std::strncmp(name, "showcase", 8) == 0 ? std::vector<std::string>{"showcase", std::to_string(w), std::to_string(h)}
                                                   : std::vector<std::string>{"sprites"};
        for (auto [suffix, threads] : {std::pair{"/llvmpipe", 1}, std::pair{"/llvmpipe_all", machine}}) {
            const std::string key = name + std::string(suffix);
            benchmark::RegisterBenchmark(key.c_str(), run_llvmpipe, key, workload, threads)
                ->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    for (const char* name : WORKLOADS) {
        auto a = summary.ms.find(std::string(name) + "/pakro");
        auto b = summary.ms.find(std::string(name) + "/pixman");
        if (a == summary.ms.end() || b == summary.ms.end()) continue;
        std::printf("%s: pakro %.2f ms, pixman %.2f ms, ratio %.2f\n", name, a->second, b->second,
                    a->second / b->second);
        target_figure(name, a->second / b->second);
    }
    {
        auto a = summary.ms.find("general_states_800x600/pakro");
        auto b = summary.ms.find("showcase_800x600/pakro");
        if (a != summary.ms.end() && b != summary.ms.end()) {
            std::printf("general_states_800x600: pakro %.2f ms, fast %.2f ms, ratio %.2f\n", a->second, b->second,
                        a->second / b->second);
            target_figure("general_states_800x600", a->second / b->second);
        }
    }
    for (const char* name : {"showcase_800x600", "showcase_1920x1080"}) {
        auto t = summary.ms.find(std::string(name) + "/pakro_threads");
        if (t != summary.ms.end()) std::printf("%s with %d threads: pakro %.2f ms\n", name, THREADS, t->second);
    }
    for (const char* name : LLVMPIPE_WORKLOADS) {
        for (auto [line, pakro, peer] : {std::tuple{"_one_thread", "/pakro", "/llvmpipe"},
                                         std::tuple{"_threads", "/pakro_all", "/llvmpipe_all"}}) {
            auto a = summary.ms.find(name + std::string(pakro));
            auto b = llvmpipe_results().find(name + std::string(peer));
            if (a == summary.ms.end() || b == llvmpipe_results().end()) continue;
            std::printf("%s%s: pakro %.2f ms, llvmpipe %.2f ms, ratio %.2f\n", name, line, a->second,
                        b->second, a->second / b->second);
            target_figure((name + std::string(line)).c_str(), a->second / b->second);
        }
    }
    std::printf("threads: _one_thread lines 1 each, _threads lines %d each (all processors; llvmpipe through "
                "LP_NUM_THREADS)\n", machine);
    auto cpu = summary.ms.find("sprite_frame_cpu");
    if (cpu != summary.ms.end()) target_figure("sprite_frame_cpu", cpu->second * 1e3);
    targets_print();
    benchmark::Shutdown();
    return 0;
}
