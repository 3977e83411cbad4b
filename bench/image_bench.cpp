// Image loading: a 4000 x 3000 JPEG and a 2000 x 2000 RGBA PNG loaded into textures as
// the texture registry loads files (D3DX_DEFAULT sides, one level, filter 0x30003), side
// by side with decoding the same files with the plain library calls alone (file read,
// decode into a whole-image buffer). The files are generated in a temporary folder at
// start (bench_images.h). On each texture line, "added" is its time over the plain
// decode's, minus one: what texture creation, resampling and conversion add to decoding;
// "create_ms" is the device's CreateTexture and Release of that texture alone, and
// "added_by_loader" leaves it out: what the loader's own resampling and conversion add.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_images.h"
#include "bench/targets.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3dx9/d3dx9.h"

namespace {

using bench_images::files;

enum class Kind { jpeg, png };

std::vector<unsigned char> read_whole(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    return bytes;
}

bool decode_jpeg_plain(const std::string& path) {
    std::vector<unsigned char> bytes = read_whole(path);
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    auto* pixels = static_cast<unsigned char*>(std::malloc(stride * cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        unsigned char* rows[] = {pixels + cinfo.output_scanline * stride};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels[stride]);
    std::free(pixels);
    return true;
}

struct MemoryReader {
    const std::vector<unsigned char>* bytes;
    size_t pos;
};

void png_read_memory(png_structp png, png_bytep out, size_t length) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > r->bytes->size() - r->pos) png_error(png, "truncated");
    std::copy_n(r->bytes->data() + r->pos, length, out);
    r->pos += length;
}

bool decode_png_plain(const std::string& path) {
    std::vector<unsigned char> bytes = read_whole(path);
    MemoryReader reader{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, png_read_memory);
    png_read_info(png, info);
    size_t stride = png_get_rowbytes(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    auto* pixels = static_cast<png_byte*>(std::malloc(stride * height));
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * stride;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels[stride]);
    std::free(pixels);
    return true;
}

bool decode_plain(Kind kind) {
    return kind == Kind::jpeg ? decode_jpeg_plain(files().jpeg) : decode_png_plain(files().png);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The plain decode's time, best of five, measured once per file.
double plain_decode_seconds(Kind kind) {
    static double measured[2] = {0, 0};
    double& best = measured[static_cast<int>(kind)];
    if (best == 0) {
        best = 1e9;
        for (int i = 0; i < 5; ++i) {
            auto start = std::chrono::steady_clock::now();
            decode_plain(kind);
            best = std::min(best, seconds_since(start));
        }
    }
    return best;
}

IDirect3DDevice9* bench_device() {
    static IDirect3DDevice9* device = d3d9_test_create_device(64, 64, D3DFMT_X8R8G8B8);
    return device;
}

// The device's own cost for a texture like the loaded one, best of five.
double create_texture_seconds(const D3DSURFACE_DESC& desc) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        auto start = std::chrono::steady_clock::now();
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(bench_device()->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_MANAGED,
                                                 &texture, nullptr))) {
            return 0;
        }
        texture->Release();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

void image_load_texture(benchmark::State& state, Kind kind) {
    const std::string& path = (kind == Kind::jpeg ? files().jpeg : files().png);
    double plain = plain_decode_seconds(kind);
    double total = 0;
    D3DSURFACE_DESC desc{};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        IDirect3DTexture9* texture = nullptr;
        D3DXIMAGE_INFO info{};
        HRESULT hr = D3DXCreateTextureFromFileExA(bench_device(), path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0x30003, D3DX_FILTER_NONE,
                                                  0, &info, nullptr, &texture);
        if (FAILED(hr)) {
            state.SkipWithError("the texture did not load");
            break;
        }
        texture->GetLevelDesc(0, &desc);
        texture->Release();
        total += seconds_since(start);
    }
    if (state.iterations() > 0 && plain > 0) {
        double load = total / static_cast<double>(state.iterations());
        double create = create_texture_seconds(desc);
        state.counters["added"] = load / plain - 1.0;
        target_figure(kind == Kind::jpeg ? "image_load_texture/jpeg_4000x3000" : "image_load_texture/png_2000x2000",
                      load / plain - 1.0);
        state.counters["create_ms"] = create * 1000.0;
        state.counters["added_by_loader"] = (load - create) / plain - 1.0;
    }
}

void image_load_plain_decode(benchmark::State& state, Kind kind) {
    files();
    for (auto _ : state) decode_plain(kind);
}

}  // namespace

BENCHMARK_CAPTURE(image_load_texture, jpeg_4000x3000, Kind::jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(image_load_plain_decode, jpeg_4000x3000_libjpeg, Kind::jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(image_load_texture, png_2000x2000, Kind::png)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(image_load_plain_decode, png_2000x2000_libpng, Kind::png)->Unit(benchmark::kMillisecond)->UseRealTime();
