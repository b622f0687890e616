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
