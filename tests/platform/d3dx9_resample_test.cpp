// Resampling and mip reduction on plain pixel buffers: filter weights and edge handling
// against values worked out by hand, and invariants that hold for any sizes.
#include <vector>

#include "platform/d3dx9/d3dx9_image.h"
#include "tests/support/support.h"

namespace {

using d3dx::ResampleFilter;

// Calls image_resample and image_reduce_box on 32-bit pixels held in plain vectors and compares
// the written texels with expected ones. Source pixels are packed by hand, both images are handed
// over as PixelViews that point into the vectors, and results are read back as packed values or
// single channels. A view borrows its memory, so the vector must outlive the call and keep its
// size. The tests share no state and can run in any order.
struct Buffer {
    uint32_t width;
    uint32_t height;
    std::vector<uint32_t> pixels;
    d3dx::PixelView view() {
        return {reinterpret_cast<uint8_t*>(pixels.data()), width, height, static_cast<size_t>(width) * 4};
    }
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The default fill marks texels the code under test has not written: a skipped destination texel
// keeps 0xDEADBEEF and fails the comparison.
Buffer make(uint32_t width, uint32_t height, uint32_t fill = 0xDEADBEEF) {
    return {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, fill)};
}

int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// One axis worked out by hand: red carries the values along x, green along y, alpha is
// 255 - red, so both axes and the alpha channel are checked.
struct AxisCase {
    const char* name;
    std::vector<int> source;
    ResampleFilter filter;
    bool mirror;
    // Its length sets the destination side, and -1 marks a position past the source that must come
    // out as zero.
    std::vector<int> expected;
};

TEST(D3dxResample, FiltersAndEdgesAlongBothAxes) {
    // Destination texel i is centred at (i + 0.5) * n / m - 0.5. For 3 to 4, texel 0 lies at
    // -0.125, so 1/8 of its weight falls on source texel -1: mirrored that is 0, giving 0, and
    // wrapped it is 160, giving 20. For 4 to 2 mirrored, the first result is 0/8 + 3*0/8 + 3*80/8
    // + 160/8 = 50.
    const AxisCase cases[] = {
        // Centres of 3 -> 4 sit at -0.125, 0.625, 1.375, 2.125 source texels.
        {"linear_mirror_3_to_4", {0, 80, 160}, ResampleFilter::linear, true, {0, 50, 110, 160}},
        {"linear_wrap_3_to_4", {0, 80, 160}, ResampleFilter::linear, false, {20, 50, 110, 140}},
        {"point_3_to_4", {0, 80, 160}, ResampleFilter::point, true, {0, 80, 80, 160}},
        {"none_3_to_4", {0, 80, 160}, ResampleFilter::none, true, {0, 80, 160, -1}},
        // Halving: a tent of radius 2 gives weights 1/8, 3/8, 3/8, 1/8.
        {"linear_mirror_4_to_2", {0, 80, 160, 240}, ResampleFilter::linear, true, {50, 190}},
        {"linear_wrap_4_to_2", {0, 80, 160, 240}, ResampleFilter::linear, false, {80, 160}},
        {"point_4_to_2", {0, 80, 160, 240}, ResampleFilter::point, true, {80, 240}},
        {"none_4_to_2", {0, 80, 160, 240}, ResampleFilter::none, true, {0, 80}},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = static_cast<uint32_t>(c.source.size());
        const uint32_t m = static_cast<uint32_t>(c.expected.size());
        Buffer src = make(n, n);
        for (uint32_t y = 0; y < n; ++y) {
            for (uint32_t x = 0; x < n; ++x) {
                int r = c.source[x];
                // The unsigned 255u keeps the shift into the top byte defined. Blue is constant,
                // so weights that do not sum to one would change it.
                src.pixels[y * n + x] = (255u - r) << 24 | r << 16 | c.source[y] << 8 | 0x33;
            }
        }
        Buffer dst = make(m, m);
        ASSERT_EQ(d3dx::image_resample(src.view(), dst.view(), {c.filter, c.mirror, c.mirror}), D3D_OK);
        for (uint32_t y = 0; y < m; ++y) {
            for (uint32_t x = 0; x < m; ++x) {
                uint32_t p = dst.at(x, y);
                SCOPED_TRACE(testing::Message() << "texel " << x << "," << y << " = " << std::hex << p);
                if (c.expected[x] < 0 || c.expected[y] < 0) {  // beyond the image without scaling
                    EXPECT_EQ(p, 0u);
                    continue;
                }
                EXPECT_EQ(channel(p, 16), c.expected[x]);
                // Exact equality works because the weighted sums in the table are whole numbers,
                // for alpha too: the wrapped 20 pairs with 95/8 + 7*255/8 = 235.
                EXPECT_EQ(channel(p, 24), 255 - c.expected[x]);
                EXPECT_EQ(channel(p, 8), c.expected[y]);
                EXPECT_EQ(channel(p, 0), 0x33);
            }
        }
    }
}

TEST(D3dxResample, FlatImageStaysFlatForAnySizes) {
    const uint32_t colour = 0x80C04021;
    // The sizes mix enlarging and reducing, also within one image: 100 x 3 to 7 x 64 shrinks x
    // while it grows y.
    const uint32_t sizes[][4] = {
        {37, 23, 64, 32}, {37, 23, 5, 3}, {37, 23, 1, 1}, {1, 1, 4, 4},
        {100, 3, 7, 64}, {3, 100, 64, 7}, {640, 480, 1024, 512}, {1000, 2, 3, 1},
    };
    for (auto [sw, sh, dw, dh] : sizes) {
        // ResampleFilter::none is left out because it writes zero beyond the source, so a larger
        // destination would not stay flat.
        for (ResampleFilter filter : {ResampleFilter::linear, ResampleFilter::point}) {
            for (bool mirror : {true, false}) {
                SCOPED_TRACE(testing::Message() << sw << "x" << sh << " -> " << dw << "x" << dh << " filter "
                                                << static_cast<int>(filter) << " mirror " << mirror);
                Buffer src = make(sw, sh, colour);
                Buffer dst = make(dw, dh);
                ASSERT_EQ(d3dx::image_resample(src.view(), dst.view(), {filter, mirror, mirror}), D3D_OK);
                // Mismatches are counted and reported once, as a 1024 x 512 result could otherwise
                // print half a million failures.
                size_t wrong = 0;
                for (uint32_t p : dst.pixels) wrong += p != colour;
                EXPECT_EQ(wrong, 0u);
            }
        }
    }
}

TEST(D3dxResample, StrongReductionAveragesTheWholeImage) {
    // A ramp 0..255 reduced to one texel gives its mean; the tent reaches every texel.
    Buffer src = make(256, 4);
    for (uint32_t y = 0; y < 4; ++y) {
        // Red rises while blue falls, so a bias towards one end of the row would push the two
        // results apart.
        for (uint32_t x = 0; x < 256; ++x) src.pixels[y * 256 + x] = 0xFF000000u | x << 16 | (255 - x);
    }
    Buffer dst = make(1, 1);
    ASSERT_EQ(d3dx::image_resample(src.view(), dst.view(), {ResampleFilter::linear, true, true}), D3D_OK);
    // The mean 127.5 is no whole number, so the tolerance accepts 127 and 128.
    EXPECT_NEAR(channel(dst.at(0, 0), 16), 127.5, 1.0);
    EXPECT_NEAR(channel(dst.at(0, 0), 0), 127.5, 1.0);
    EXPECT_EQ(channel(dst.at(0, 0), 24), 255);
}

TEST(D3dxResample, DestinationPitchIsRespected) {
    Buffer src = make(2, 2, 0xFF112233);
    std::vector<uint32_t> padded(3 * 5, 0xAAAAAAAA);  // 3 x 3 texels, rows of 5
    // The pitch is in bytes: 20 per row, of which the texels fill 12. Were it ignored, row 1 would
    // start at index 3 instead of 5 and overwrite the padding.
    d3dx::PixelView dst{reinterpret_cast<uint8_t*>(padded.data()), 3, 3, 5 * 4};
    ASSERT_EQ(d3dx::image_resample(src.view(), dst, {ResampleFilter::linear, true, true}), D3D_OK);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(padded[y * 5 + x], x < 3 ? 0xFF112233u : 0xAAAAAAAAu);
    }
}

TEST(D3dxResample, BoxReductionAveragesBlocks) {
    struct Case {
        uint32_t sw, sh, dw, dh;
        std::vector<int> source;  // red channel, row by row
        std::vector<int> expected;
    };
    // Halves round up: 602 / 4 = 150.5 gives 151, and in the last case 3 / 2 gives 2 and 505 / 2
    // gives 253. The 3 x 3 case has an odd block side, 45 / 9 = 5, and the last one reduces the
    // height alone.
    const Case cases[] = {
        {4, 2, 2, 1, {0, 10, 100, 101, 20, 30, 200, 201}, {15, 151}},  // 60 / 4, 602 / 4 rounded
        {3, 3, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {5}},
        {1, 4, 1, 2, {0, 3, 250, 255}, {2, 253}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh);
        Buffer src = make(c.sw, c.sh);
        for (size_t i = 0; i < c.source.size(); ++i) src.pixels[i] = 0xFF000000u | c.source[i] << 16 | 0x4040;
        Buffer dst = make(c.dw, c.dh);
        d3dx::image_reduce_box(src.view(), dst.view());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // Comparing the whole pixel also proves that the constant alpha, green and blue pass
            // through the averaging unchanged.
            EXPECT_EQ(dst.pixels[i], 0xFF000000u | c.expected[i] << 16 | 0x4040) << "texel " << i;
        }
    }
}

}  // namespace
