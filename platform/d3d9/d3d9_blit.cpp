// Present's copy and scale. The copy is one memcpy when both sides are unpadded (the
// library's large-copy path then runs at memory speed), a memcpy per row otherwise. The
// scale steps source positions in 16.16 fixed point, keeps 8-bit weights and blends two
// channels per 32-bit multiply; bands of rows go to the device's workers.
#include "platform/d3d9/d3d9_blit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9_workers.h"

namespace {

constexpr int BAND_ROWS = 32;

// Where output position i of n reads from a source of the given size: the first tap and
// the weight of the second (0-255), edges clamped.
struct Tap {
    int index;
    uint32_t weight;
};

std::vector<Tap> taps(int n, int size) {
    std::vector<Tap> out(static_cast<size_t>(n));
    const int64_t step = (static_cast<int64_t>(size) << 16) / n;
    int64_t pos = step / 2 - 0x8000;
    for (Tap& t : out) {
        if (pos <= 0) {
            t = {0, 0};
        } else if (pos >= static_cast<int64_t>(size - 1) << 16) {
            t = {size - 1, 0};
        } else {
            t = {static_cast<int>(pos >> 16), static_cast<uint32_t>(pos >> 8) & 0xFF};
        }
        pos += step;
    }
    return out;
}

inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    const uint32_t rb = (((a & 0xFF00FF) * v + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
    const uint32_t ag = (((a >> 8) & 0xFF00FF) * v + ((b >> 8) & 0xFF00FF) * w) & 0xFF00FF00;
    return rb | ag;
}

struct Scale {
    const BlitTarget* dst;
    const BlitSource* src;
    std::vector<Tap> columns, rows;
};

// Each output row blends its two source rows once, then its columns from that row.
void scale_band(void* context, int band) {
    const Scale& s = *static_cast<const Scale*>(context);
    const int y_end = std::min(s.dst->height, (band + 1) * BAND_ROWS);
    const int last = s.src->width - 1;
    std::vector<uint32_t> blended(static_cast<size_t>(s.src->width));
    for (int y = band * BAND_ROWS; y < y_end; ++y) {
        const Tap r = s.rows[static_cast<size_t>(y)];
        const uint32_t* line = s.src->pixels + static_cast<size_t>(r.index) * s.src->pitch;
        if (r.weight != 0) {
            const uint32_t* below = line + s.src->pitch;
            for (int x = 0; x <= last; ++x) blended[static_cast<size_t>(x)] = lerp(line[x], below[x], r.weight);
            line = blended.data();
        }
        uint32_t* out = s.dst->pixels + static_cast<size_t>(y) * s.dst->pitch;
        for (int x = 0; x < s.dst->width; ++x) {
            const Tap c = s.columns[static_cast<size_t>(x)];
            out[x] = lerp(line[c.index], line[std::min(c.index + 1, last)], c.weight);
        }
    }
}

}  // namespace

void blit_image(const BlitTarget& dst, const BlitSource& src) {
    if (dst.width <= 0 || dst.height <= 0 || src.width <= 0 || src.height <= 0) return;
    if (dst.width == src.width && dst.height == src.height) {
        const size_t row = static_cast<size_t>(src.width) * 4;
        if (dst.pitch == dst.width && src.pitch == src.width) {
            std::memcpy(dst.pixels, src.pixels, row * static_cast<size_t>(src.height));
            return;
        }
        for (int y = 0; y < src.height; ++y)
            std::memcpy(dst.pixels + static_cast<size_t>(y) * dst.pitch,
                        src.pixels + static_cast<size_t>(y) * src.pitch, row);
        return;
    }
    Scale s{&dst, &src, taps(dst.width, src.width), taps(dst.height, src.height)};
    workers_run((dst.height + BAND_ROWS - 1) / BAND_ROWS,
                workers_for_pixels(static_cast<int64_t>(dst.width) * dst.height), scale_band, &s);
}
