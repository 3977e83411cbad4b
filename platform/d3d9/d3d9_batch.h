// The batch: draws and fills kept until something must see the pixels, then set up and
// shaded in screen tiles (bands of rows) by the worker threads. Every tile takes its
// primitives in the order they were kept and tiles share no pixels, so the pixels are
// those of one thread drawing call after call, for any number of threads. Not for use
// outside platform/d3d9.
// A kept draw owns copies of its vertices, indices and states (the texture by its texel
// pointer: the device keeps kept textures alive and unchanged until the flush). Keeping a
// call writes little: its vertices as given, a short command, its triangles only where
// they differ from the draw before it, its states only where they differ from the states
// before them; the vertices are put in the rasteriser's form by the workers at the flush.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9_raster.h"

// Storage that only grows, so that keeping a call writes its items once: items[0..count)
// are in use.
template <typename T>
struct BatchStore {
    std::vector<T> items;
    size_t count = 0;
    T* append(size_t n) {
        if (items.size() - count < n) items.resize(std::max(2 * items.size(), count + n));
        T* out = items.data() + count;
        count += n;
        return out;
    }
};

constexpr int BATCH_FILL = -1;

struct BatchCommand {
    int state;                      // a draw's states in the batch's states, or BATCH_FILL
    int first;                      // a draw's vertices in the batch's vertices; a fill's in fills
    int first_triangle, triangles;  // a draw's triangles in the batch's triangles
};

// A fill's rectangle, inside the target, and colour.
struct BatchFill {
    int left, top, right, bottom;
    uint32_t color;
};

// The states of the draws from first_vertex on.
struct BatchState {
    RasterState state;
    size_t first_vertex;
};

// Triangles first..first + count of one command (a fill counts as one).
struct BatchPiece {
    int command, first, count;
};

// Pieces set up together by one worker: pieces first_piece..first_piece + pieces.
struct BatchPart {
    int first_piece, pieces;
};

// A part's primitives and, for each tile, those whose rows meet it: tile t's are
// list[in_band[k]] for band_start[t] <= k < band_start[t + 1], in keeping order. On a
// cache line of its own so that workers filling their lists do not share lines.
struct alignas(64) BatchPrimitives {
    std::vector<RasterPrimitive> list;
    std::vector<int> band_start;
    std::vector<int> in_band;
};

struct Batch {
    BatchStore<BatchCommand> commands;
    std::vector<BatchFill> fills;
    std::vector<BatchState> states;     // each differs from the one before it
    BatchStore<RasterVertex> vertices;
    BatchStore<uint32_t> triangles;     // three indices each, into the draw's own vertices
    int last_first_triangle = 0;        // the last draw's triangles
    int last_triangles = 0;
    // The flush's working storage, kept for the next flush.
    const RasterTarget* target = nullptr;
    std::vector<RasterPoint> points;   // the vertices in the rasteriser's form
    int prepare_parts = 0;             // parts of the window being drawn that make points
    std::vector<BatchPiece> pieces;
    std::vector<BatchPart> parts;
    std::vector<BatchPrimitives> primitives;  // one per part
    std::atomic<int> prepared{0};             // prepare parts done in the window being drawn
    std::atomic<int> parts_done{0};           // parts set up in the window being drawn
    std::atomic<int64_t> pixels{0};           // the pixels its primitives may touch, so far
    int band_rows = 0;                        // the height of a tile
};

bool batch_empty(const Batch& batch);
// Whether the batch holds as much as it may: the caller flushes before keeping more. A
// single call is kept whatever its size.
bool batch_full(const Batch& batch);

// The states of the draws kept after it; after a flush a draw needs its states kept first.
void batch_keep_state(Batch& batch, const RasterState& state);
// Keeps a draw of count triangles (three indices each into its vertices, already checked)
// under the last states kept; the caller writes the draw's vertex_count vertices where
// the result points, before anything else is kept.
RasterVertex* batch_keep_draw(Batch& batch, int vertex_count, const uint32_t* triangles, int count);
// Keeps a fill of a rectangle already clipped to the target.
void batch_keep_fill(Batch& batch, int left, int top, int right, int bottom, uint32_t color);

// Draws everything kept into the target, which is the one the calls were kept for, and
// empties the batch.
void batch_flush(Batch& batch, const RasterTarget& target);
