// The batch: draws and fills kept until something must see the pixels, then set up and
// shaded in screen tiles (bands of rows) by the worker threads. Every tile takes its
// primitives in the order they were kept and tiles share no pixels, so the pixels are
// those of one thread drawing call after call, for any number of threads. Not for use
// outside platform/d3d9.
// A kept draw owns copies of its vertices, indices and states (the texture by its texel
// pointer: the device keeps kept textures alive and unchanged until the flush).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9_raster.h"

struct BatchCommand {
    bool fill;
    int state;                     // a draw's states, in the batch's states
    int first_point;               // a draw's points in the batch's points
    int first_triangle, triangles; // a draw's triangles in the batch's triangles
    int left, top, right, bottom;  // a fill's rectangle, inside the target
    uint32_t color;                // a fill's colour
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
    std::vector<BatchCommand> commands;
    std::vector<RasterState> states;  // each differs from the one before it
    std::vector<RasterPoint> points;
    std::vector<uint32_t> triangles;  // three indices each, into the draw's own points
    // The flush's working storage, kept for the next flush.
    const RasterTarget* target = nullptr;
    std::vector<BatchPiece> pieces;
    std::vector<BatchPart> parts;
    std::vector<BatchPrimitives> primitives;  // one per part
    std::atomic<int> parts_done{0};           // parts set up in the window being drawn
    int band_rows = 0;                        // the height of a tile
};

bool batch_empty(const Batch& batch);
// Whether the batch holds as much as it may: the caller flushes before keeping more. A
// single call is kept whatever its size.
bool batch_full(const Batch& batch);

// Keeps a draw of count triangles (three indices each into the vertices, already checked)
// and a fill of a rectangle already clipped to the target.
void batch_keep_draw(Batch& batch, const RasterState& state, const RasterVertex* vertices,
                     int vertex_count, const uint32_t* triangles, int count);
void batch_keep_fill(Batch& batch, int left, int top, int right, int bottom, uint32_t color);

// Draws everything kept into the target, which is the one the calls were kept for, and
// empties the batch.
void batch_flush(Batch& batch, const RasterTarget& target);
