// Resampling of 32-bit images and mip level reduction.
// Conventions: texel centres at (i + 0.5) / size on both sides, so destination texel x
// samples the source at (x + 0.5) * src / dst - 0.5. Beyond an edge the source mirrors
// (index -1 reads 0, as D3D mirror addressing does) or wraps. Channels are filtered
// independently, alpha unpremultiplied, in fixed point with weights summing to a power
// of two on each axis, so an unscaled axis reproduces its texels exactly; each axis
// rounds to 8 bits.
// Shape: one table of taps per axis; each source row is filtered horizontally once into a
// small cache of rows, and each destination row is a weighted sum of cached rows. Large
// destinations are split into bands of rows filtered on several threads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/d3dx9/d3dx9_image.h"

namespace d3dx {

namespace {

// Destinations from this many texels up are shared out between threads.
constexpr uint64_t RESAMPLE_THREAD_TEXELS = 1u << 20;
constexpr unsigned RESAMPLE_THREADS_MAX = 8;

// For each destination texel, count source indices and their weights. Weights sum to
// 1 << shift: 8 bits for one or two taps (bilinear), 16 bits for the wider tents of a
// reduction, where 8-bit steps would distort the filter.
struct AxisTaps {
    uint32_t count;
    uint32_t shift;
    std::unique_ptr<uint32_t[]> index;
    std::unique_ptr<uint32_t[]> weight;
};

// Horizontally filtered source rows, 32-bit texels, for one band of destination rows.
struct RowCache {
    uint32_t slots;
    uint32_t width;
    std::unique_ptr<uint32_t[]> rows;  // slots x width
    std::unique_ptr<uint32_t[]> source_row;
    std::unique_ptr<uint32_t[]> last_use;
    std::unique_ptr<uint64_t[]> spread;  // the source row being filtered, one texel a word
    std::unique_ptr<const uint32_t*[]> taps;  // the cached rows of one destination row
};

struct ResampleJob {
    const PixelView* src;
    const PixelView* dst;
    const AxisTaps* tx;
    const AxisTaps* ty;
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

// 0xAARRGGBB into four 16-bit lanes 0x00AA00RR00GG00BB, and back.
static inline uint64_t spread_texel(uint32_t p) {
    uint64_t v = p;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
}

static inline uint32_t pack_texel(uint64_t lanes) {
    uint64_t v = (lanes | (lanes >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(v | (v >> 16));
}

// Lanes holding value x 256, rounded to 8 bits.
static inline uint32_t round_texel(uint64_t lanes) {
    return pack_texel(((lanes + 0x0080008000800080ull) >> 8) & 0x00FF00FF00FF00FFull);
}

static bool row_cache_init(RowCache* c, uint32_t taps, uint32_t width, uint32_t src_width) {
    c->slots = taps + 1;
    c->width = width;
    c->rows = make_array<uint32_t>(static_cast<size_t>(c->slots) * width);
    c->source_row = make_array<uint32_t>(c->slots);
    c->last_use = make_array<uint32_t>(c->slots);
    c->spread = make_array<uint64_t>(src_width);
    c->taps = make_array<const uint32_t*>(taps);
    if (!c->rows || !c->source_row || !c->last_use || !c->spread || !c->taps) return false;
    for (uint32_t s = 0; s < c->slots; ++s) {
        c->source_row[s] = UINT32_MAX;
        c->last_use[s] = 0;
    }
    return true;
}

// One tap of weight 256 (or 0 beyond the image when not scaling): a gather.
static void filter_row_single(const uint32_t* in, const AxisTaps& t, uint32_t width, uint32_t* out) {
    const uint32_t* index = t.index.get();
    const uint32_t* weight = t.weight.get();
    for (uint32_t x = 0; x < width; ++x) out[x] = weight[x] != 0 ? in[index[x]] : 0;
}

// Two taps with 8-bit weights: all four channels at once in 16-bit lanes, which stay
// below 255 * 256.
static void filter_row_pair(const uint32_t* in, const AxisTaps& t, uint32_t src_width,
                            uint32_t width, uint64_t* spread, uint32_t* out) {
    for (uint32_t x = 0; x < src_width; ++x) spread[x] = spread_texel(in[x]);
    const uint32_t* index = t.index.get();
    const uint32_t* weight = t.weight.get();
    for (uint32_t x = 0; x < width; ++x, index += 2, weight += 2) {
        out[x] = round_texel(spread[index[0]] * weight[0] + spread[index[1]] * weight[1]);
    }
}

// Any number of taps with 16-bit weights, channel by channel.
static void filter_row_wide(const uint32_t* in, const AxisTaps& t, uint32_t width, uint32_t* out) {
    const uint32_t* index = t.index.get();
    const uint32_t* weight = t.weight.get();
    for (uint32_t x = 0; x < width; ++x, index += t.count, weight += t.count) {
        uint32_t sum[4] = {0x8000, 0x8000, 0x8000, 0x8000};
        for (uint32_t k = 0; k < t.count; ++k) {
            uint32_t p = in[index[k]];
            for (int c = 0; c < 4; ++c) sum[c] += ((p >> (8 * c)) & 0xFF) * weight[k];
        }
        out[x] = (sum[0] >> 16) | (sum[1] >> 16) << 8 | (sum[2] >> 16) << 16 | (sum[3] >> 16) << 24;
    }
}

// The filtered row of source row y, computed unless cached. Slots used for the current
// destination row carry the newest stamp, so the least recently used slot is never one of
// them: there is one slot more than taps.
static const uint32_t* row_cache_get(RowCache* c, const ResampleJob& job, uint32_t y, uint32_t stamp) {
    uint32_t victim = 0;
    for (uint32_t s = 0; s < c->slots; ++s) {
        if (c->source_row[s] == y) {
            c->last_use[s] = stamp;
            return c->rows.get() + static_cast<size_t>(s) * c->width;
        }
        if (c->last_use[s] < c->last_use[victim]) victim = s;
    }
    const uint32_t* in = job.src->row(y);
    uint32_t* out = c->rows.get() + static_cast<size_t>(victim) * c->width;
    if (job.tx->count == 1) {
        filter_row_single(in, *job.tx, c->width, out);
    } else if (job.tx->count == 2) {
        filter_row_pair(in, *job.tx, job.src->width, c->width, c->spread.get(), out);
    } else {
        filter_row_wide(in, *job.tx, c->width, out);
    }
    c->source_row[victim] = y;
    c->last_use[victim] = stamp;
    return out;
}

// Two rows with 8-bit weights, byte by byte in 16-bit arithmetic (vectorises well).
static void blend_rows_pair(const uint8_t* a, const uint8_t* b, uint16_t wa, uint16_t wb,
                            uint32_t bytes, uint8_t* out) {
    for (uint32_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(static_cast<uint16_t>(a[i] * wa + b[i] * wb + 0x80) >> 8);
    }
}

// Any number of rows; with 16-bit weights the sum stays below 255 * 65536 + 2^15.
static void blend_rows(const uint32_t* const* rows, const uint32_t* weight, const AxisTaps& t,
                       uint32_t bytes, uint8_t* out) {
    const uint32_t half = 1u << (t.shift - 1);
    for (uint32_t i = 0; i < bytes; ++i) {
        uint32_t sum = half;
        for (uint32_t k = 0; k < t.count; ++k) sum += reinterpret_cast<const uint8_t*>(rows[k])[i] * weight[k];
        out[i] = static_cast<uint8_t>(sum >> t.shift);
    }
}

static bool resample_band(const ResampleJob& job, uint32_t y0, uint32_t y1) {
    const AxisTaps& ty = *job.ty;
    RowCache cache{};
    if (!row_cache_init(&cache, ty.count, job.dst->width, job.src->width)) return false;
    const uint32_t bytes = job.dst->width * 4;
    for (uint32_t y = y0; y < y1; ++y) {
        const uint32_t* index = ty.index.get() + static_cast<size_t>(y) * ty.count;
        const uint32_t* weight = ty.weight.get() + static_cast<size_t>(y) * ty.count;
        for (uint32_t k = 0; k < ty.count; ++k) {
            cache.taps[k] = row_cache_get(&cache, job, index[k], y + 1);
        }
        auto* out = reinterpret_cast<uint8_t*>(job.dst->row(y));
        if (ty.count == 2) {
            blend_rows_pair(reinterpret_cast<const uint8_t*>(cache.taps[0]),
                            reinterpret_cast<const uint8_t*>(cache.taps[1]),
                            static_cast<uint16_t>(weight[0]), static_cast<uint16_t>(weight[1]), bytes, out);
        } else {
            blend_rows(cache.taps.get(), weight, ty, bytes, out);
        }
    }
    return true;
}

// Bands run on threads when the destination is large; a thread that cannot be started
// leaves its band to this one.
static bool resample_bands(const ResampleJob& job) {
    const uint32_t height = job.dst->height;
    uint64_t texels = static_cast<uint64_t>(job.dst->width) * height;
    unsigned bands = 1;
    if (texels >= RESAMPLE_THREAD_TEXELS) {
        bands = std::clamp(std::thread::hardware_concurrency(), 1u, RESAMPLE_THREADS_MAX);
        bands = std::min<unsigned>(bands, height);
    }
    if (bands == 1) return resample_band(job, 0, height);

    std::vector<char> ok(bands, 0);
    std::vector<std::thread> threads;
    auto band = [&](unsigned i) {
        ok[i] = resample_band(job, static_cast<uint32_t>(uint64_t(height) * i / bands),
                              static_cast<uint32_t>(uint64_t(height) * (i + 1) / bands));
    };
    unsigned started = 0;
    try {
        threads.reserve(bands - 1);
        for (; started + 1 < bands; ++started) threads.emplace_back(band, started + 1);
    } catch (...) {
    }
    band(0);
    for (std::thread& t : threads) t.join();
    for (unsigned i = started + 1; i < bands; ++i) band(i);
    return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; });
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
    if (!axis_taps_build(&tx, src.width, dst.width, options.filter, options.mirror_u) ||
        !axis_taps_build(&ty, src.height, dst.height, options.filter, options.mirror_v)) {
        return E_OUTOFMEMORY;
    }
    return resample_bands(ResampleJob{&src, &dst, &tx, &ty}) ? D3D_OK : E_OUTOFMEMORY;
}

// Exact halving on both axes, the usual mip step: four texels at once in 16-bit lanes.
static void reduce_half(const PixelView& src, const PixelView& dst) {
    for (uint32_t y = 0; y < dst.height; ++y) {
        const uint32_t* a = src.row(2 * y);
        const uint32_t* b = src.row(2 * y + 1);
        uint32_t* out = dst.row(y);
        for (uint32_t x = 0; x < dst.width; ++x) {
            uint64_t sum = spread_texel(a[2 * x]) + spread_texel(a[2 * x + 1]) +
                           spread_texel(b[2 * x]) + spread_texel(b[2 * x + 1]) +
                           0x0002000200020002ull;
            out[x] = pack_texel((sum >> 2) & 0x00FF00FF00FF00FFull);
        }
    }
}

void image_reduce_box(const PixelView& src, const PixelView& dst) {
    if (src.width == 2 * dst.width && src.height == 2 * dst.height) {
        reduce_half(src, dst);
        return;
    }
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
