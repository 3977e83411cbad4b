// Text overlay benchmarks on an 800 × 600 target: a frame of 30 caption lines (510
// full-width glyphs) printed into the frame text buffer and drawn by the draw pass on the
// software device, against pixman compositing the same glyph coverage masks with a solid
// colour (OVER) at the same places. Glyphs are cached on both sides; the counters give
// glyphs per second.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/window.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3dx9/d3dx9_font.h"
#include "platform/win32/win32_codepage.h"
#include "render/text.h"

namespace {

// "お気に入りの画像をロードして・・・": 17 full-width characters.
const char CAPTION[] =
    "\x82\xa8\x8b\x43\x82\xc9\x93\xfc\x82\xe8\x82\xcc\x89\xe6\x91\x9c\x82\xf0\x83\x8d\x81\x5b"
    "\x83\x68\x82\xb5\x82\xc4\x81\x45\x81\x45\x81\x45";
// Thirty lines of 17 glyphs make the 510 glyphs of a frame; both benchmarks multiply by these two
// constants, so their rates stay comparable.
const int LINES = 30;
// Must equal the number of characters in CAPTION: the pixman side builds one mask per decoded
// character and indexes the masks with k below this value.
const int GLYPHS_PER_LINE = 17;
const int WIDTH = 800;
const int HEIGHT = 600;

// Setup stays outside the timed loop, so an iteration costs the scene calls, thirty prints and one
// draw of the shared buffer.
void BM_TextFrame_pakro(benchmark::State& state) {
    screen_size_set(WIDTH, HEIGHT);
    IDirect3DDevice9* device = d3d9_test_create_device(WIDTH, HEIGHT, D3DFMT_X8R8G8B8);
    font_create(device);
    text_buffers_clear();
    int32_t buffer = text_buffer_alloc(65536);
    if (overlay_font() == nullptr) {
        state.SkipWithError("no overlay font");
        return;
    }
    for (auto _ : state) {
        device->BeginScene();
        for (int line = 0; line < LINES; ++line) {
            // The caption is passed as an argument to a fixed "%s", so its bytes are never read as
            // a format string.
            text_print_full(buffer, 0, 0, 16, 20, 20 * line, 0xFFFFFFFFu, "%s", CAPTION);
        }
        text_draw(device, buffer);
        device->EndScene();
    }
    // kIsRate divides the total by the elapsed time: 1000 iterations count as 510000 glyphs before
    // the division.
    state.counters["glyphs_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * LINES * GLYPHS_PER_LINE,
        benchmark::Counter::kIsRate);
    // The font and the text buffers are given up while the device they were used with is still
    // held; its reference goes last.
    font_release();
    text_buffers_release_all();
    text_buffers_clear();
    device->Release();
}
BENCHMARK(BM_TextFrame_pakro)->Unit(benchmark::kMicrosecond);

void BM_TextFrame_pixman(benchmark::State& state) {
    // The overlay font's request: "ＭＳ　Ｐゴシック", cell height 16, average width 8.
    const FontFaceRequest request{16, 8, FW_NORMAL, false, true,
                                  "\xEF\xBC\xAD\xEF\xBC\xB3\xE3\x80\x80\xEF\xBC\xB0\xE3\x82\xB4"
                                  "\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"};
    FontFace* face = font_face_open(request);
    if (face == nullptr) {
        state.SkipWithError("no overlay font");
        return;
    }
    // One a8 mask per caption character, as the glyph cache would hold it, placed as the
    // overlay places it.
    struct Mask {
        pixman_image_t* image;
        int x, y, width, height;
    };
    std::vector<std::vector<uint32_t>> storage;
    std::vector<Mask> masks;
    const auto* bytes = reinterpret_cast<const unsigned char*>(CAPTION);
    const size_t length = std::strlen(CAPTION);
    int caret = 0;
    for (size_t at = 0; at < length;) {
        char32_t code_point = 0;
        bool full_width = false;
        at += cp932_next(bytes + at, length - at, &code_point, &full_width);
        GlyphBitmap glyph{};
        font_face_render(face, code_point, &glyph);
        const int stride = (glyph.width + 3) / 4 * 4;
        storage.emplace_back(static_cast<size_t>(stride) * glyph.height / 4 + 1, 0u);
        auto* rows = reinterpret_cast<uint8_t*>(storage.back().data());
        for (int y = 0; y < glyph.height; ++y) {
            std::memcpy(rows + y * stride, glyph.alpha + y * glyph.width, glyph.width);
        }
        masks.push_back({pixman_image_create_bits(PIXMAN_a8, glyph.width, glyph.height,
                                                  storage.back().data(), stride),
                         caret + glyph.left, glyph.top, glyph.width, glyph.height});
        caret += glyph.advance;
    }
    std::vector<uint32_t> target(static_cast<size_t>(WIDTH) * HEIGHT, 0xFF000000u);
    pixman_image_t* dest =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, WIDTH, HEIGHT, target.data(), WIDTH * 4);
    pixman_color_t white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&white);
    for (auto _ : state) {
        for (int line = 0; line < LINES; ++line) {
            for (const Mask& mask : masks) {
                pixman_image_composite32(PIXMAN_OP_OVER, solid, mask.image, dest, 0, 0, 0, 0,
                                         19 + mask.x, 19 + 20 * line + mask.y, mask.width,
                                         mask.height);
            }
        }
        benchmark::DoNotOptimize(target.data());
    }
    state.counters["glyphs_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * LINES * GLYPHS_PER_LINE,
        benchmark::Counter::kIsRate);
    pixman_image_unref(solid);
    pixman_image_unref(dest);
    for (const Mask& mask : masks) pixman_image_unref(mask.image);
    font_face_close(face);
}
BENCHMARK(BM_TextFrame_pixman)->Unit(benchmark::kMicrosecond);

}  // namespace
