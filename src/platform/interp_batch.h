// What the GPU draw batch calls of frame interpolation: the commit of pushed
// primitives, the pending lists and counts, the CLUT count and the queue of
// flushed batches for the midpoint picture.
#pragma once

#include <stdint.h>

struct SDL_GPUTexture;
struct SDL_GPUSampler;
struct PsxVertex;

// Commits a primitive's vertices and indices written at the batch's cursors
// (DrawBatchCommit) and records the primitive for the midpoint picture.
void InterpPushPrim(uint32_t vertices, uint32_t indices);
// Cuts the pending lists at the committed vertex mark.
void InterpTrimPendingLists(void);
// The vertices and indices pending for the midpoint picture.
void InterpPendingCounts(uint32_t *vertices, uint32_t *indices);
// CLUT loads since the last midpoint picture, and one more.
uint32_t InterpClutLoads(void);
void InterpAddClutLoad(void);
// 1 while an interpolation frame records flushed batches.
int32_t InterpRecordingFrame(void);
// Queues a flushed batch for the midpoint picture.
void InterpQueueBatch(const PsxVertex *vertices, uint32_t vertex_count, const uint32_t *indices,
                      uint32_t index_count, const uint32_t *run_ends, uint32_t run_count, SDL_GPUTexture *slot2,
                      SDL_GPUSampler *slot2_sampler, uint8_t ratio);

// --- what the recording keeps (interp_batch.cpp) ---------------------------------------

#include "platform/frame_interp_impl.h"
#include "platform/sdl3_gpu.h"

struct InterpBatchSide {
    PsxVertex archive[INTERP_ARCHIVE_VERTICES]; // the midpoint picture's geometry
    float depth[INTERP_ARCHIVE_VERTICES];       // its depths
    PsxVertex store[2][INTERP_STORE_VERTICES];  // real-frame copies for ghosts, by parity
    uint32_t order[2][INTERP_ORDER_ENTRIES];    // record slots in drawing order, by parity
    InterpPendingPrim pending[INTERP_PENDING_ENTRIES];
    uint32_t pending_count;
    InterpJunctionPrim junctions[INTERP_JUNCTION_ENTRIES];
    uint32_t junction_count;
};
extern InterpBatchSide g_interp_batch;

// --- lines ----------------------------------------------------------------------------

// How the line drawing draws one line while interpolation is active.
struct InterpLinePlan {
    int32_t state;   // the line state for its quads: 3 both pictures, 2 midpoint only, 1 real only
    bool draw;       // false: its flags keep it out of both pictures
    bool quads;      // a line record is to be opened: one quad per segment
    bool moved;      // placed by its own motion: drawn as spans at x, y
    int32_t x[6], y[6];
    // The line record's contents.
    uint8_t kind;
    uint32_t count;
    InterpXY position[6], midpoint[6], real[6];
};
// Looks a line of n vertices (drawing coordinates, offset not added) up by
// the current packet, pairs it and updates its record; the plan says how to
// draw it. Untracked lines get state 3 and spans.
void InterpLineBegin(const int32_t *x, const int32_t *y, uint32_t n, InterpLinePlan *plan);
// Opens the plan's line record at the batch's cursor (false, with a "lines"
// drop, when the list is full).
bool InterpLineOpen(const InterpLinePlan *plan);
// Closes the record being built, if any.
void InterpLineEnd(void);
