// GPU drawing: the draw batch and its flush, the CLUT ring cache, the run
// list that carries per-run draw state, the current draw state (GP0 E1h-E6h
// and 01h), the primitive decoder and the line stepper.
//
// Everything here runs on the game thread.
#pragma once

#include <stdint.h>

#include "nubo/gpu_backend.h"
#include "platform/frame_interp_impl.h"
#include "platform/sdl3_gpu.h"

enum FlushReason {
    FLUSH_STATE = 0,
    FLUSH_OVERFLOW = 1,
    FLUSH_MARKS = 2,
    FLUSH_CLUT = 3,
    FLUSH_FEEDBACK = 4,
    FLUSH_PRESENT = 5,
};

enum {
    DRAW_RUNS_MAX = 1024,
    CLUT_LOADS_MAX = 2047,
};

// One run of the batch: the indices up to `end` drawn with this draw state.
struct DrawRun {
    uint32_t end;
    int32_t offset_x, offset_y;
    int32_t area_left, area_top, area_right, area_bottom;
    int32_t viewport_x, viewport_y, viewport_w, viewport_h;
    uint8_t mask_set, mask_check;
};

struct DrawBatch {
    PsxVertex *vertices;      // BATCH_MAX_VERTICES slots
    uint32_t *indices;        // BATCH_MAX_INDICES slots
    float *depth_mirror;      // one per vertex slot
    uint32_t vertex_count, index_count;
    uint32_t vertex_cursor, index_cursor; // next free slot
    uint32_t primitive_count;
    int32_t pending_write[4]; // x, y, w, h; empty when w or h is 0
    uint8_t textured;
    uint32_t clut_loads;
    DrawRun runs[DRAW_RUNS_MAX + 1];
    uint32_t run_count;
};

struct DrawStats {
    uint64_t vertices, indices;
    uint32_t largest_vertices, largest_indices;
    uint64_t flushes[6];
    uint64_t clut_loads;
    // Per present (cleared by presentation).
    uint32_t present_vertices, present_flushes, present_overflows;
    // Per interpolation frame (cleared by its begin): the statistics line's counts.
    uint32_t frame_vertices, frame_indices, frame_batches, frame_primitives;
    uint32_t frame_flushes[6];
    uint32_t frame_clut_loads;
};

// The CLUT cache of the ring texture.
struct ClutCache {
    int32_t cached;      // CLUT half-word last loaded, -1 none
    uint8_t full;        // the cached row holds 256 entries
    uint32_t row;        // ClutCacheRow: ring row last written
};

extern DrawBatch g_batch;
extern DrawStats g_draw_stats;
extern ClutCache g_clut_cache;
extern uint32_t g_flush_reason;

// --- batch -------------------------------------------------------------------

// The batch limits as the per-primitive check reads them: the most vertices
// a batch may hold and the primitive count at which it is full (the largest
// count without a limit); both 0 until the environment has been read, which
// sends the check to the full one.
struct DrawBatchLimits {
    uint32_t vertices;
    uint32_t primitives;
};
extern DrawBatchLimits g_batch_limits;

// The full check of BatchNeedsFlush (reads the limits first).
bool BatchNeedsFlushChecked(uint32_t vertices, uint32_t indices);

// Whether adding that many vertices and indices would pass a batch limit.
// While the interpolation is active the archive's committed part counts too:
// when batch and committed part would pass the archive, the batch is flushed
// (and the midpoint synced) here, and the answer is false.
inline bool BatchNeedsFlush(uint32_t vertices, uint32_t indices) {
    const uint32_t nv = g_batch.vertex_count + vertices, ni = g_batch.index_count + indices;
    if (nv <= g_batch_limits.vertices && ni <= BATCH_MAX_INDICES && g_batch.primitive_count < g_batch_limits.primitives &&
        nv + g_interp.committed <= 0x40000 && ni + g_interp.committed_indices <= 0x60000)
        return false;
    return BatchNeedsFlushChecked(vertices, indices);
}

// Loads the CLUT of a 4- or 8-bit page into the CLUT ring texture (when the
// cache does not hold it).
void LoadClutForPrim(uint16_t page, uint16_t clut);

// Makes the CLUT of a textured primitive available in the CLUT ring texture.
inline void PrepareClutForPrim(uint16_t page, uint16_t clut) {
    const uint32_t depth = (page >> 7) & 3;
    if (depth >= 2 || ((int32_t)clut == g_clut_cache.cached && (depth == 0 || g_clut_cache.full)))
        return;
    LoadClutForPrim(page, clut);
}

// Closes the current run before a state change that runs carry.
void CloseDrawRun(void);
// Makes a run's recorded state the current draw state.
void DrawRunIntoState(const DrawRun *run);

// Commits vertices and indices written at the cursors (one primitive).
inline void DrawBatchCommit(uint32_t vertices, uint32_t indices) {
    g_batch.vertex_cursor += vertices;
    g_batch.index_cursor += indices;
    g_batch.vertex_count += vertices;
    g_batch.index_count += indices;
    g_batch.primitive_count++;
}
// Grows PendingWriteRect by a rectangle (x, y, w, h); empty ones are ignored.
void DrawBatchAddWrite(int32_t x, int32_t y, int32_t w, int32_t h);
// Whether rectangle (x, y, w, h) overlaps PendingWriteRect.
bool DrawBatchWriteOverlaps(int32_t x, int32_t y, int32_t w, int32_t h);
// Sets the reason of the next flush and flushes.
void Draw_FlushFor(uint32_t reason);
// Test support: the batch limits are read again at the next check.
void DrawBatchResetLimits(void);

// --- draw state ----------------------------------------------------------------

struct DrawState {
    uint16_t texture_page;    // bits 0-8
    int32_t dither;           // E1h bit 9
    uint32_t texture_window;  // and u, and v, or u, or v
    int32_t area_left, area_top, area_right, area_bottom;
    int32_t viewport[4];      // x, y, w, h
    int32_t offset_x, offset_y;
    uint8_t mask_set, mask_check;
};
extern DrawState g_draw;

// The mask bits of GP0 E6h as the draw state holds them.
void DrawGetMaskBits(int32_t *set, int32_t *check);
// The texture window word (0x0000FFFF = no window).
uint32_t DrawGetTextureWindow(void);

// The draw state that the display code reads: draw offset, the draw area as
// a rectangle (the viewport) and the mask bits.
struct DrawStateView {
    int32_t offset_x, offset_y;
    int32_t viewport[4]; // x, y, w, h; empty when w or h is 0
    int32_t mask_set, mask_check;
};
void DrawGetState(DrawStateView *out);
// GPU reset of the draw state: texture page 0, no texture window, no cached
// CLUT, mask bits 0, offset (0, 0), area (0, 0)-(1023, 511).
void DrawResetState(void);
// Recomputes the viewport from the draw area after closing the run.
void SetViewportFromDrawArea(void);
// The same after flushing the batch.
void FlushAndSetViewport(void);
// Whether the current draw area is squeezed for widescreen.
bool IsSqueezedDrawArea(void);
// Whether the renderer draws with the GPU now (started, not the CPU path).
bool DrawOnGpu(void);
// The HD replacement switch (1 initially).
uint8_t DrawHdReplacement(void);
extern "C" int32_t Nubo_VideoSetHdReplacement(int32_t on);

// Widescreen rooms: the first row of display buffer 0 or 1's room (-1 none)
// and whether that buffer is marked as a finished room picture.
void WidescreenRoomRow(int32_t buffer, int32_t *row, bool *finished);
// The side extension of a widened full-width primitive, in pixels.
int32_t WidescreenSideExtension(void);

// --- primitives and lines ---------------------------------------------------------

// Decodes one polygon vertex (see the decoder).
uint32_t DecodePrimVertex(PsxVertex *vertex, uint32_t command, int32_t left, uint64_t *item, uint16_t *half);
// One horizontal span (absolute VRAM coordinates) as a quad.
void PushSpanQuad(int32_t x, int32_t y, int32_t width, uint8_t r, uint8_t g, uint8_t b, bool semi, uint16_t page);
// Draws a line or polyline command; returns the items it occupies.
int32_t DrawLinePrim(uint64_t *items, int32_t left, uint32_t command);
// The current packet (the item pointer of the primitive being decoded).
extern uint64_t *g_current_packet;
// Bit 0 first triangle, bit 1 second triangle dropped by the size limit.
extern uint32_t g_culled_triangles;
// How the interpolation treats the quads being pushed for a line.
extern int32_t g_line_state;
