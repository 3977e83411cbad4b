// The batch, flushed window by window: a window of about WINDOW_TRIANGLES triangles is
// cut into parts of about PART_TRIANGLES, and one job on the workers sets the parts up
// into primitives, listing for each tile those whose rows meet it, and then shades the
// tiles, each tile taking its primitives in keeping order. A tile is a band of whole rows: the rasteriser walks rows, so
// a primitive is walked once whatever the bands, and its spans stay whole.
// Bands are BAND_ROWS high, or lower (down to MIN_BAND_ROWS) so that a target has
// MIN_BANDS of them where it can: small targets still give every thread work. The cuts
// depend on the kept calls and the target alone, never on the thread count. The first
// window's job begins with parts that put every kept vertex in the rasteriser's form,
// PREPARE_VERTICES a part; setup waits for them. A job starts with room for a thread per
// SETUP_PARTS_PER_THREAD of its prepare and setup parts (a part is about what waking a
// helper costs); the last part set up makes room for the threads the window's pixels pay
// for. Limits: a flush is due at BATCH_COMMANDS commands, BATCH_TRIANGLES triangles or
// BATCH_POINTS vertices.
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
constexpr size_t PREPARE_VERTICES = 2048;
constexpr int SETUP_PARTS_PER_THREAD = 2;
constexpr size_t BATCH_COMMANDS = 16384;
constexpr size_t BATCH_TRIANGLES = 65536;
constexpr size_t BATCH_POINTS = 262144;

int weight(const BatchCommand& c) { return c.state == BATCH_FILL ? 1 : c.triangles; }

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
    while (*next < b.commands.count && window < WINDOW_TRIANGLES) {
        const int total = weight(b.commands.items[*next]);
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

// Sets part index up; the pixels its primitives may touch are added to the window's.
void setup_part(Batch& b, int index) {
    const BatchPart& part = b.parts[static_cast<size_t>(index)];
    std::vector<RasterPrimitive>& out = b.primitives[static_cast<size_t>(index)].list;
    out.clear();
    for (int i = part.first_piece; i < part.first_piece + part.pieces; ++i) {
        const BatchPiece& piece = b.pieces[static_cast<size_t>(i)];
        const BatchCommand& c = b.commands.items[static_cast<size_t>(piece.command)];
        if (c.state == BATCH_FILL) {
            const BatchFill& f = b.fills[static_cast<size_t>(c.first)];
            out.push_back(raster_fill(*b.target, f.left, f.top, f.right, f.bottom, f.color));
        } else {
            const uint32_t* triangles =
                b.triangles.items.data() + 3 * static_cast<size_t>(c.first_triangle + piece.first);
            raster_setup(*b.target, b.states[static_cast<size_t>(c.state)].state,
                         b.points.data() + c.first, triangles, piece.count, &out);
        }
    }
    index_bands(b, &b.primitives[static_cast<size_t>(index)]);
    int64_t pixels = 0;
    for (const RasterPrimitive& p : out) pixels += static_cast<int64_t>(p.right - p.left) * (p.bottom - p.top);
    b.pixels.fetch_add(pixels, std::memory_order_relaxed);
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

// The rasteriser's form of vertices index * PREPARE_VERTICES on, each under the states of
// its draw.
void prepare_part(Batch& b, int index) {
    size_t v = static_cast<size_t>(index) * PREPARE_VERTICES;
    const size_t end = std::min(v + PREPARE_VERTICES, b.vertices.count);
    auto run = std::upper_bound(b.states.begin(), b.states.end(), v,
                                [](size_t x, const BatchState& s) { return x < s.first_vertex; });
    for (--run; v < end; ++run) {
        const size_t run_end = run + 1 == b.states.end() ? end : std::min(end, (run + 1)->first_vertex);
        raster_prepare(run->state, b.vertices.items.data() + v, static_cast<int>(run_end - v),
                       b.points.data() + v);
        v = run_end;
    }
}

// The job's parts are the prepare parts, the setup parts, then the bands; parts start in
// increasing order, so a part waits only for parts already running.
void flush_part(void* context, int index) {
    Batch& b = *static_cast<Batch*>(context);
    if (index < b.prepare_parts) {
        prepare_part(b, index);
        b.prepared.fetch_add(1, std::memory_order_release);
        return;
    }
    index -= b.prepare_parts;
    const int parts = static_cast<int>(b.parts.size());
    if (index < parts) {
        while (b.prepared.load(std::memory_order_acquire) < b.prepare_parts) std::this_thread::yield();
        setup_part(b, index);
        // The last part set up knows what the bands cost: room for the threads that pays for.
        if (b.parts_done.fetch_add(1, std::memory_order_acq_rel) == parts - 1)
            workers_widen(workers_for_pixels(b.pixels.load(std::memory_order_relaxed)));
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

bool batch_empty(const Batch& b) { return b.commands.count == 0; }

bool batch_full(const Batch& b) {
    return b.commands.count >= BATCH_COMMANDS || b.triangles.count >= 3 * BATCH_TRIANGLES ||
           b.vertices.count >= BATCH_POINTS;
}

void batch_keep_state(Batch& b, const RasterState& state) {
    if (b.states.empty() || !(b.states.back().state == state))
        b.states.push_back(BatchState{state, b.vertices.count});
}

RasterVertex* batch_keep_draw(Batch& b, int vertex_count, const uint32_t* triangles, int count) {
    const size_t indices = 3 * static_cast<size_t>(count);
    // A run of draws of the same shape (the quads of a sprite batch) shares one copy.
    // Compared one index at a time, as the caller has just written them: a wider read of
    // narrower writes waits for them to reach the cache.
    size_t i = 0;
    if (count == b.last_triangles) {
        const uint32_t* last = b.triangles.items.data() + 3 * static_cast<size_t>(b.last_first_triangle);
        while (i < indices && triangles[i] == last[i]) ++i;
    }
    const bool same = count == b.last_triangles && i == indices;
    if (!same) {
        b.last_first_triangle = static_cast<int>(b.triangles.count / 3);
        b.last_triangles = count;
        std::copy(triangles, triangles + indices, b.triangles.append(indices));
    }
    *b.commands.append(1) = BatchCommand{static_cast<int>(b.states.size()) - 1,
                                         static_cast<int>(b.vertices.count), b.last_first_triangle, count};
    return b.vertices.append(static_cast<size_t>(vertex_count));
}

void batch_keep_fill(Batch& b, int left, int top, int right, int bottom, uint32_t color) {
    *b.commands.append(1) = BatchCommand{BATCH_FILL, static_cast<int>(b.fills.size()), 0, 0};
    b.fills.push_back(BatchFill{left, top, right, bottom, color});
}

void batch_flush(Batch& b, const RasterTarget& target) {
    if (b.commands.count == 0) return;
    b.target = &target;
    b.band_rows = std::clamp(target.height / MIN_BANDS, MIN_BAND_ROWS, BAND_ROWS);
    if (b.points.size() < b.vertices.count) b.points.resize(b.vertices.count);
    b.prepare_parts = static_cast<int>((b.vertices.count + PREPARE_VERTICES - 1) / PREPARE_VERTICES);
    const int bands = band_count(b);
    size_t next = 0;
    int offset = 0;
    while (next < b.commands.count) {
        plan_window(b, &next, &offset);
        if (b.primitives.size() < b.parts.size()) b.primitives.resize(b.parts.size());
        b.prepared.store(0);
        b.parts_done.store(0);
        b.pixels.store(0);
        const int setup = b.prepare_parts + static_cast<int>(b.parts.size());
        workers_run(setup + bands, (setup + SETUP_PARTS_PER_THREAD - 1) / SETUP_PARTS_PER_THREAD, flush_part, &b);
        note_last_drawn(b);
        b.prepare_parts = 0;
    }
    b.commands.count = 0;
    b.fills.clear();
    b.states.clear();
    b.vertices.count = 0;
    b.triangles.count = 0;
    b.last_triangles = 0;
    b.target = nullptr;
}
