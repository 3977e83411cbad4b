// The batch, flushed window by window: a window of about WINDOW_TRIANGLES triangles is
// cut into parts of about PART_TRIANGLES, and one job on the workers sets the parts up
// into primitives, listing for each tile those whose rows meet it, and then shades the
// tiles, each tile taking its primitives in keeping order. A tile is a band of whole rows: the rasteriser walks rows, so
// a primitive is walked once whatever the bands, and its spans stay whole.
// Bands are BAND_ROWS high, or lower (down to MIN_BAND_ROWS) so that a target has
// MIN_BANDS of them where it can: small targets still give every thread work. The cuts
// depend on the kept calls and the target alone, never on the thread count. Limits: a
// flush is due at BATCH_COMMANDS commands, BATCH_TRIANGLES triangles or BATCH_POINTS
// vertices. A draw keeps its states only where they differ from the draw before it.
#include "platform/d3d9/d3d9_batch.h"

#include <algorithm>
#include <thread>

#include "platform/d3d9/d3d9_workers.h"

namespace {

constexpr int BAND_ROWS = 16;
constexpr int MIN_BAND_ROWS = 4;
constexpr int MIN_BANDS = 64;
constexpr int PART_TRIANGLES = 256;
constexpr int WINDOW_TRIANGLES = 16384;
constexpr size_t BATCH_COMMANDS = 16384;
constexpr size_t BATCH_TRIANGLES = 65536;
constexpr size_t BATCH_POINTS = 262144;

int weight(const BatchCommand& c) { return c.fill ? 1 : c.triangles; }

// Cuts the next window, from triangle offset of command *next on, into parts; moves
// *next and *offset past it. A draw that does not fit the part begun starts a part of its
// own, and one longer than a part is cut every PART_TRIANGLES, so quads stay whole.
void plan_window(Batch& b, size_t* next, int* offset) {
    b.pieces.clear();
    b.parts.clear();
    int window = 0, part = 0;
    BatchPart current{0, 0};
    auto close_part = [&] {
        b.parts.push_back(current);
        current = BatchPart{static_cast<int>(b.pieces.size()), 0};
        part = 0;
    };
    while (*next < b.commands.size() && window < WINDOW_TRIANGLES) {
        const int total = weight(b.commands[*next]);
        if (part > 0 && total - *offset > PART_TRIANGLES - part) close_part();
        const int take = std::min(total - *offset, PART_TRIANGLES - part);
        b.pieces.push_back(BatchPiece{static_cast<int>(*next), *offset, take});
        ++current.pieces;
        part += take;
        window += take;
        *offset += take;
        if (*offset == total) {
            ++*next;
            *offset = 0;
        }
        if (part == PART_TRIANGLES) close_part();
    }
    if (current.pieces > 0) b.parts.push_back(current);
}

int band_count(const Batch& b) { return (b.target->height + b.band_rows - 1) / b.band_rows; }

// The tiles' lists of a part's primitives, sorted by tile by counting. Primitives lie
// inside the target.
void index_bands(const Batch& b, BatchPrimitives* prims) {
    const size_t bands = static_cast<size_t>(band_count(b));
    std::vector<int>& start = prims->band_start;
    start.assign(bands + 1, 0);
    auto each_band = [&](const RasterPrimitive& p, auto visit) {
        if (p.top >= p.bottom) return;
        for (int t = p.top / b.band_rows; t <= (p.bottom - 1) / b.band_rows; ++t)
            visit(static_cast<size_t>(t));
    };
    for (const RasterPrimitive& p : prims->list) each_band(p, [&](size_t t) { ++start[t + 1]; });
    for (size_t t = 0; t < bands; ++t) start[t + 1] += start[t];
    prims->in_band.resize(static_cast<size_t>(start[bands]));
    std::vector<int> next(start.begin(), start.end() - 1);
    for (size_t i = 0; i < prims->list.size(); ++i)
        each_band(prims->list[i],
                  [&](size_t t) { prims->in_band[static_cast<size_t>(next[t]++)] = static_cast<int>(i); });
}

void setup_part(Batch& b, int index) {
    const BatchPart& part = b.parts[static_cast<size_t>(index)];
    std::vector<RasterPrimitive>& out = b.primitives[static_cast<size_t>(index)].list;
    out.clear();
    for (int i = part.first_piece; i < part.first_piece + part.pieces; ++i) {
        const BatchPiece& piece = b.pieces[static_cast<size_t>(i)];
        const BatchCommand& c = b.commands[static_cast<size_t>(piece.command)];
        if (c.fill) {
            out.push_back(raster_fill(*b.target, c.left, c.top, c.right, c.bottom, c.color));
        } else {
            const uint32_t* triangles =
                b.triangles.data() + 3 * static_cast<size_t>(c.first_triangle + piece.first);
            raster_setup(*b.target, b.states[static_cast<size_t>(c.state)],
                         b.points.data() + c.first_point, triangles, piece.count, &out);
        }
    }
    index_bands(b, &b.primitives[static_cast<size_t>(index)]);
}

// The primitives whose rows meet the band, parts and primitives in keeping order; each
// record is fetched while the one before it is shaded.
void shade_band(const Batch& b, int index) {
    const int top = index * b.band_rows;
    const int bottom = std::min(top + b.band_rows, b.target->height);
    const int width = b.target->width;
    const RasterPrimitive* pending = nullptr;
    for (size_t part = 0; part < b.parts.size(); ++part) {
        const BatchPrimitives& prims = b.primitives[part];
        const int* first = prims.in_band.data() + prims.band_start[static_cast<size_t>(index)];
        const int* last = prims.in_band.data() + prims.band_start[static_cast<size_t>(index) + 1];
        for (const int* i = first; i < last; ++i) {
            const RasterPrimitive* p = &prims.list[static_cast<size_t>(*i)];
            for (size_t line = 0; line < sizeof(RasterPrimitive); line += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(p) + line);
            if (pending != nullptr) raster_shade(*pending, 0, top, width, bottom);
            pending = p;
        }
    }
    if (pending != nullptr) raster_shade(*pending, 0, top, width, bottom);
}

// The job's parts are the setup parts, then the bands; parts start in increasing order,
// so a band waits only for setup parts already running.
void flush_part(void* context, int index) {
    Batch& b = *static_cast<Batch*>(context);
    const int parts = static_cast<int>(b.parts.size());
    if (index < parts) {
        setup_part(b, index);
        b.parts_done.fetch_add(1, std::memory_order_release);
        return;
    }
    while (b.parts_done.load(std::memory_order_acquire) < parts) std::this_thread::yield();
    shade_band(b, index - parts);
}

// The test switch's last path: the window's last primitive that is not a fill.
void note_last_drawn(const Batch& b) {
    for (size_t part = b.parts.size(); part-- > 0;) {
        const std::vector<RasterPrimitive>& list = b.primitives[part].list;
        for (size_t i = list.size(); i-- > 0;) {
            if (list[i].geometry != RasterGeometry::fill) {
                raster_note_drawn(list[i]);
                return;
            }
        }
    }
}

}  // namespace

bool batch_empty(const Batch& b) { return b.commands.empty(); }

bool batch_full(const Batch& b) {
    return b.commands.size() >= BATCH_COMMANDS || b.triangles.size() >= 3 * BATCH_TRIANGLES ||
           b.points.size() >= BATCH_POINTS;
}

void batch_keep_draw(Batch& b, const RasterState& state, const RasterVertex* vertices,
                     int vertex_count, const uint32_t* triangles, int count) {
    BatchCommand c{};
    if (b.states.empty() || !(b.states.back() == state)) b.states.push_back(state);
    c.state = static_cast<int>(b.states.size()) - 1;
    c.first_point = static_cast<int>(b.points.size());
    c.first_triangle = static_cast<int>(b.triangles.size() / 3);
    c.triangles = count;
    b.points.resize(b.points.size() + static_cast<size_t>(vertex_count));
    raster_prepare(state, vertices, vertex_count, b.points.data() + c.first_point);
    b.triangles.insert(b.triangles.end(), triangles, triangles + 3 * static_cast<size_t>(count));
    b.commands.push_back(c);
}

void batch_keep_fill(Batch& b, int left, int top, int right, int bottom, uint32_t color) {
    BatchCommand c{};
    c.fill = true;
    c.left = left;
    c.top = top;
    c.right = right;
    c.bottom = bottom;
    c.color = color;
    b.commands.push_back(c);
}

void batch_flush(Batch& b, const RasterTarget& target) {
    if (b.commands.empty()) return;
    b.target = &target;
    b.band_rows = std::clamp(target.height / MIN_BANDS, MIN_BAND_ROWS, BAND_ROWS);
    const int bands = band_count(b);
    size_t next = 0;
    int offset = 0;
    while (next < b.commands.size()) {
        plan_window(b, &next, &offset);
        if (b.primitives.size() < b.parts.size()) b.primitives.resize(b.parts.size());
        b.parts_done.store(0);
        workers_run(static_cast<int>(b.parts.size()) + bands, flush_part, &b);
        note_last_drawn(b);
    }
    b.commands.clear();
    b.states.clear();
    b.points.clear();
    b.triangles.clear();
    b.target = nullptr;
}
