// Resampling of 32-bit images and mip level reduction.
// Conventions: texel centres at (i + 0.5) / size on both sides, so destination texel x
// samples the source at (x + 0.5) * src / dst - 0.5. Beyond an edge the source mirrors
// (index -1 reads 0, as D3D mirror addressing does) or wraps. Channels are filtered
// independently, alpha unpremultiplied, in 8.8 fixed point with weights summing to 256
// on each axis, so an unscaled axis reproduces its texels exactly.
// Shape: one table of taps per axis; each source row is filtered horizontally once into a
// small cache of 16-bit rows, and each destination row is a weighted sum of cached rows.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/d3dx9/d3dx9_image.h"

namespace d3dx {

namespace {

// For each destination texel, count source indices and their weights. Weights sum to
// 1 << shift: 8 bits for one or two taps (bilinear), 16 bits for the wider tents of a
// reduction, where 8-bit steps would distort the filter.
struct AxisTaps {
    uint32_t count;
    uint32_t shift;
    std::unique_ptr<uint32_t[]> index;
    std::unique_ptr<uint32_t[]> weight;
};

// Horizontally filtered source rows: four 16-bit channels per texel (value x 256).
struct RowCache {
    uint32_t slots;
    uint32_t width;
    std::unique_ptr<uint64_t[]> rows;  // slots x width
    std::unique_ptr<uint32_t[]> source_row;
    std::unique_ptr<uint32_t[]> last_use;
    std::unique_ptr<uint64_t[]> spread;  // the source row being filtered, one texel a word
};

}  // namespace

static uint32_t edge_index(int64_t i, uint32_t size, bool mirror) {
    int64_t n = size;
    if (!mirror) return static_cast<uint32_t>(((i % n) + n) % n);
    int64_t m = ((i % (2 * n)) + 2 * n) % (2 * n);
    return static_cast<uint32_t>(m < n ? m : 2 * n - 1 - m);
}

template <typename T>
static std::unique_ptr<T[]> make_array(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

static bool axis_taps_build(AxisTaps* t, uint32_t src, uint32_t dst, ResampleFilter filter,
                            bool mirror) {
    bool tent = filter == ResampleFilter::linear && src != dst;
    double scale = static_cast<double>(src) / dst;
    double radius = scale > 1.0 ? scale : 1.0;
    t->count = tent ? static_cast<uint32_t>(std::ceil(2.0 * radius)) : 1;
    t->shift = t->count > 2 ? 16 : 8;
    size_t total = static_cast<size_t>(dst) * t->count;
    t->index = make_array<uint32_t>(total);
    t->weight = make_array<uint32_t>(total);
    auto raw = make_array<double>(t->count);
    if (!t->index || !t->weight || !raw) return false;

    const double unit = static_cast<double>(1u << t->shift);
    for (uint32_t x = 0; x < dst; ++x) {
        uint32_t* index = t->index.get() + static_cast<size_t>(x) * t->count;
        uint32_t* weight = t->weight.get() + static_cast<size_t>(x) * t->count;
        if (filter == ResampleFilter::none) {
            index[0] = x < src ? x : 0;
            weight[0] = x < src ? 256 : 0;
            continue;
        }
        if (!tent) {
            uint64_t nearest = (2 * static_cast<uint64_t>(x) + 1) * src / (2 * static_cast<uint64_t>(dst));
            index[0] = static_cast<uint32_t>(nearest);
            weight[0] = 256;
            continue;
        }
        double centre = (x + 0.5) * scale - 0.5;
        int64_t first = static_cast<int64_t>(std::floor(centre - radius)) + 1;
        double sum = 0.0;
        for (uint32_t k = 0; k < t->count; ++k) {
            double w = 1.0 - std::fabs(static_cast<double>(first + k) - centre) / radius;
            raw[k] = w > 0.0 ? w : 0.0;
            sum += raw[k];
        }
        // Rounding the running total keeps every weight non-negative and the sum exact.
        double running = 0.0;
        int64_t given = 0;
        for (uint32_t k = 0; k < t->count; ++k) {
            running += raw[k];
            int64_t upto = k + 1 == t->count ? static_cast<int64_t>(unit) : std::llround(running / sum * unit);
            index[k] = edge_index(first + k, src, mirror);
            weight[k] = static_cast<uint32_t>(upto - given);
            given = upto;
        }
    }
    return true;
}

// 0xAARRGGBB into four 16-bit lanes 0x00AA00RR00GG00BB.
static inline uint64_t spread_texel(uint32_t p) {
    uint64_t v = p;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
}

static bool row_cache_init(RowCache* c, uint32_t slots, uint32_t width, uint32_t src_width) {
    c->slots = slots;
    c->width = width;
    c->rows = make_array<uint64_t>(static_cast<size_t>(slots) * width);
    c->source_row = make_array<uint32_t>(slots);
    c->last_use = make_array<uint32_t>(slots);
    c->spread = make_array<uint64_t>(src_width);
    if (!c->rows || !c->source_row || !c->last_use || !c->spread) return false;
    for (uint32_t s = 0; s < slots; ++s) {
        c->source_row[s] = UINT32_MAX;
        c->last_use[s] = 0;
    }
    return true;
}

// One or two taps with 8-bit weights: all four channels at once in the 16-bit lanes,
// which stay below 255 * 256.
template <uint32_t TAPS>
static void filter_row_narrow(const uint32_t* in, const AxisTaps& t, uint32_t src_width,
                              uint32_t width, uint64_t* spread, uint64_t* out) {
    for (uint32_t x = 0; x < src_width; ++x) spread[x] = spread_texel(in[x]);
    const uint32_t* index = t.index.get();
    const uint32_t* weight = t.weight.get();
    for (uint32_t x = 0; x < width; ++x, index += TAPS, weight += TAPS) {
        uint64_t sum = spread[index[0]] * weight[0];
        if (TAPS == 2) sum += spread[index[1]] * weight[1];
        out[x] = sum;
    }
}

// Any number of taps with 16-bit weights, channel by channel.
static void filter_row_wide(const uint32_t* in, const AxisTaps& t, uint32_t width, uint64_t* out) {
    const uint32_t* index = t.index.get();
    const uint32_t* weight = t.weight.get();
    for (uint32_t x = 0; x < width; ++x, index += t.count, weight += t.count) {
        uint32_t sum[4] = {128, 128, 128, 128};
        for (uint32_t k = 0; k < t.count; ++k) {
            uint32_t p = in[index[k]];
            for (int c = 0; c < 4; ++c) sum[c] += ((p >> (8 * c)) & 0xFF) * weight[k];
        }
        out[x] = static_cast<uint64_t>(sum[0] >> 8) | static_cast<uint64_t>(sum[1] >> 8) << 16 |
                 static_cast<uint64_t>(sum[2] >> 8) << 32 | static_cast<uint64_t>(sum[3] >> 8) << 48;
    }
}

// The filtered row of source row y, computed unless cached. Slots used for the current
// destination row carry the newest stamp, so the least recently used slot is never one of
// them as long as there are more slots than taps.
static const uint16_t* row_cache_get(RowCache* c, const PixelView& src, const AxisTaps& tx,
                                     uint32_t y, uint32_t stamp) {
    uint32_t victim = 0;
    for (uint32_t s = 0; s < c->slots; ++s) {
        if (c->source_row[s] == y) {
            c->last_use[s] = stamp;
            return reinterpret_cast<const uint16_t*>(c->rows.get() + static_cast<size_t>(s) * c->width);
        }
        if (c->last_use[s] < c->last_use[victim]) victim = s;
    }
    const uint32_t* in = src.row(y);
    uint64_t* out = c->rows.get() + static_cast<size_t>(victim) * c->width;
    if (tx.count == 1) {
        filter_row_narrow<1>(in, tx, src.width, c->width, c->spread.get(), out);
    } else if (tx.count == 2) {
        filter_row_narrow<2>(in, tx, src.width, c->width, c->spread.get(), out);
    } else {
        filter_row_wide(in, tx, c->width, out);
    }
    c->source_row[victim] = y;
    c->last_use[victim] = stamp;
    return reinterpret_cast<const uint16_t*>(out);
}

// Two rows with 8-bit weights: the common enlargement, kept simple enough to vectorise.
static void blend_rows_two(const uint16_t* a, const uint16_t* b, uint32_t wa, uint32_t wb,
                           uint32_t channels, uint8_t* out) {
    for (uint32_t i = 0; i < channels; ++i) {
        out[i] = static_cast<uint8_t>((a[i] * wa + b[i] * wb + 0x8000) >> 16);
    }
}

// Any number of rows: with 16-bit weights the sum stays below 65280 * 65536 + 2^23.
static void blend_rows(const uint16_t* const* rows, const uint32_t* weight, const AxisTaps& t,
                       uint32_t channels, uint8_t* out) {
    const uint32_t shift = t.shift + 8;
    for (uint32_t i = 0; i < channels; ++i) {
        uint32_t sum = 1u << (shift - 1);
        for (uint32_t k = 0; k < t.count; ++k) sum += rows[k][i] * weight[k];
        out[i] = static_cast<uint8_t>(sum >> shift);
    }
}

HRESULT image_resample(const PixelView& src, const PixelView& dst, const ResampleOptions& options) {
    if (src.width == dst.width && src.height == dst.height) {
        for (uint32_t y = 0; y < dst.height; ++y) {
            std::memcpy(dst.row(y), src.row(y), static_cast<size_t>(dst.width) * 4);
        }
        return D3D_OK;
    }
    AxisTaps tx{};
    AxisTaps ty{};
    RowCache cache{};
    if (!axis_taps_build(&tx, src.width, dst.width, options.filter, options.mirror_u) ||
        !axis_taps_build(&ty, src.height, dst.height, options.filter, options.mirror_v) ||
        !row_cache_init(&cache, ty.count + 1, dst.width, src.width)) {
        return E_OUTOFMEMORY;
    }
    auto rows = make_array<const uint16_t*>(ty.count);
    if (!rows) return E_OUTOFMEMORY;
    const uint32_t channels = dst.width * 4;
    for (uint32_t y = 0; y < dst.height; ++y) {
        const uint32_t* index = ty.index.get() + static_cast<size_t>(y) * ty.count;
        const uint32_t* weight = ty.weight.get() + static_cast<size_t>(y) * ty.count;
        for (uint32_t k = 0; k < ty.count; ++k) {
            rows[k] = row_cache_get(&cache, src, tx, index[k], y + 1);
        }
        auto* out = reinterpret_cast<uint8_t*>(dst.row(y));
        if (ty.count == 2) {
            blend_rows_two(rows[0], rows[1], weight[0], weight[1], channels, out);
        } else {
            blend_rows(rows.get(), weight, ty, channels, out);
        }
    }
    return D3D_OK;
}

void image_reduce_box(const PixelView& src, const PixelView& dst) {
    for (uint32_t y = 0; y < dst.height; ++y) {
        uint32_t y0 = static_cast<uint32_t>(static_cast<uint64_t>(y) * src.height / dst.height);
        uint32_t y1 = static_cast<uint32_t>(static_cast<uint64_t>(y + 1) * src.height / dst.height);
        auto* out = reinterpret_cast<uint8_t*>(dst.row(y));
        for (uint32_t x = 0; x < dst.width; ++x) {
            uint32_t x0 = static_cast<uint32_t>(static_cast<uint64_t>(x) * src.width / dst.width);
            uint32_t x1 = static_cast<uint32_t>(static_cast<uint64_t>(x + 1) * src.width / dst.width);
            uint32_t count = (x1 - x0) * (y1 - y0);
            uint32_t sum[4] = {0, 0, 0, 0};
            for (uint32_t sy = y0; sy < y1; ++sy) {
                const auto* in = reinterpret_cast<const uint8_t*>(src.row(sy));
                for (uint32_t sx = x0; sx < x1; ++sx) {
                    for (int c = 0; c < 4; ++c) sum[c] += in[sx * 4 + c];
                }
            }
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
}

}  // namespace d3dx
