// Ghosts drawn into the batch: a primitive that the previous game frame drew
// and this one no longer draws is drawn again, in the midpoint picture only,
// right after the primitive that preceded it in the previous frame, at its
// last position moved on by half its last motion. Its batch copy is moved
// offscreen, so the real frame never shows it; a kind-0 pending entry gives
// its archive copy the final positions when the midpoint is drawn. In a file
// of its own so that only programs with the GPU draw batch link it.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_widescreen.h"

static const int16_t kOffscreen = -2048;
static const uint16_t kNoClut = 0xFFFF;
static const uint16_t kPageBits = 0x1FF;

// The drawing area as InterpGpuDrawArea gives it, read from the draw state.
static InterpDrawArea CurrentArea(void) {
    const DrawState &d = g_draw;
    return InterpDrawArea{d.area_left, d.area_top, d.area_right, d.area_bottom, d.offset_x, d.offset_y};
}

// A record was stored under the current drawing area when its area fields
// (origin, width and height) are the current area's.
static bool SameLayout(const InterpRecord &r, const InterpDrawArea &a) {
    return r.area_origin_x == (int16_t)(a.offset_x - a.left) && r.area_origin_y == (int16_t)(a.offset_y - a.top) &&
           r.area_width == (int16_t)(a.right - a.left) && r.area_height == (int16_t)(a.bottom - a.top);
}

// A ghost without a pending entry goes into the midpoint's depth map now.
static void RasterNow(const InterpRecord &r, uint32_t ni, uint32_t archive_first) {
    SqueezeParams sq = {};
    FillSqueezeParams(&sq);
    const InterpDepthView view = {sq.offset_x,        sq.offset_y,        sq.squeeze,         sq.centre,
                                  (float)sq.area[0], (float)sq.area[1], (float)sq.area[2], (float)sq.area[3]};
    InterpDepthRaster(true, &view, g_interp_batch.archive, g_interp_batch.depth, r.store_index_list, ni,
                      archive_first, true);
}

// Copies a record's n stored vertices into the batch at cursor (the real
// frame's copy, offscreen: it draws nothing) and the archive at
// archive_first (the midpoint's, half a motion on from the last draw when
// moving), with their depths; the midpoint positions go to placed. row is
// the CLUT's ring row for textured vertices, -1 for the others.
static void PlaceGhostVertices(const InterpRecord &r, const PsxVertex *stored, uint32_t n, uint32_t cursor,
                               uint32_t archive_first, bool moving, int64_t row, InterpXY *placed) {
    PsxVertex *real = &g_batch.vertices[cursor];
    PsxVertex *mid = &g_interp_batch.archive[archive_first];
    float *real_depth = &g_batch.depth_mirror[cursor];
    float *mid_depth = &g_interp_batch.depth[archive_first];
    for (uint32_t i = 0; i < n; ++i) {
        real[i] = mid[i] = stored[i];
        placed[i] = InterpXY{r.position[i].x + (moving ? 0.5f * r.motion[i].dx : 0.0f),
                             r.position[i].y + (moving ? 0.5f * r.motion[i].dy : 0.0f)};
        real_depth[i] = -1.0f;
        mid_depth[i] = r.depth[i];
        real[i].x = real[i].y = kOffscreen;
        real[i].precise_x = real[i].precise_y = (float)kOffscreen;
        real[i].precise_depth = -1.0f;
        mid[i].precise_x = placed[i].x;
        mid[i].precise_y = placed[i].y;
        mid[i].precise_depth = r.position[i].w > 0.0f ? r.position[i].w : 1.0f;
        if (row >= 0) real[i].plane_b[3] = mid[i].plane_b[3] = (uint32_t)row;
    }
}

// Draws the ghost of record slot, stored in the store of the previous
// frame's parity.
static void DrawGhost(uint32_t slot, const InterpRecord &r, uint32_t parity, const InterpDrawArea &area) {
    const uint32_t n = r.store_vertices, ni = r.store_indices;
    if (n == 0 || n > INTERP_MAX_VERTICES || ni > INTERP_MAX_VERTICES ||
        (uint64_t)r.store_first + n > INTERP_STORE_VERTICES)
        return;
    for (uint32_t k = 0; k < ni; ++k)
        if (r.store_index_list[k] >= n) return;
    const PsxVertex *stored = &g_interp_batch.store[parity][r.store_first];
    // The stored copy was written a frame ago: its lines are asked for now,
    // to come in while the batch is made ready for them (a hint).
    for (size_t line = 64; line < n * sizeof(PsxVertex); line += 64)
        __builtin_prefetch(reinterpret_cast<const char *>(stored) + line);
    const bool textured = stored[0].clut != kNoClut;
    if (textured) PrepareClutForPrim((uint16_t)(stored[0].page_attr & kPageBits), stored[0].clut);
    if (BatchNeedsFlush(n, ni)) Draw_FlushFor(FLUSH_OVERFLOW);
    const uint32_t cursor = g_batch.vertex_cursor, index_cursor = g_batch.index_cursor;
    const uint32_t archive_first = g_interp.committed + cursor;
    if ((uint64_t)cursor + n > BATCH_MAX_VERTICES || (uint64_t)index_cursor + ni > BATCH_MAX_INDICES ||
        (uint64_t)archive_first + n > INTERP_ARCHIVE_VERTICES)
        return;
    // The real frame's copy draws nothing; the midpoint's stands half a
    // motion on from the last draw.
    const bool moving = r.motion_frame != 0 && r.motion_frame == r.last_frame;
    const int64_t row = textured ? (int64_t)g_clut_cache.row : -1; // textured: the CLUT's ring row now
    InterpXY placed[INTERP_MAX_VERTICES];
    PlaceGhostVertices(r, stored, n, cursor, archive_first, moving, row, placed);
    const uint32_t base = g_batch.vertex_count;
    for (uint32_t k = 0; k < ni; ++k) g_batch.indices[index_cursor + k] = base + r.store_index_list[k];
    if (textured) g_batch.textured = 1;
    DrawBatchCommit(n, ni);
    g_interp.stats.count[INTERP_CLASS_GHOST]++;
    if (n == 3 || n == 4 || n == 6) g_interp.stats.area[INTERP_CLASS_GHOST] += InterpClippedAreaIn(area, placed, (int32_t)n);

    // Without a pending entry nothing would put the ghost into the
    // midpoint's depth map later.
    if (!InterpPendingAppend(0, slot, archive_first, n, r.position, r.depth, r.store_index_list, ni, area.offset_x,
                             area.offset_y))
        RasterNow(r, ni, archive_first);
    if (InterpProbeOn()) InterpProbeLog(&r, stored, &g_interp_batch.archive[archive_first], n, "ghost", r.tag, 0, r.depth);
}

void InterpDrawGhosts(uint32_t first) {
    const uint32_t f = g_interp.frame_number;
    if (f < 2 || first == 0) return;
    InterpPrefetchRecord(first - 1);
    const uint32_t previous = f - 1, parity = previous & 1;
    // The drawing area as the call finds it decides which ghosts are due;
    // each is drawn in the area of its time, read again after one was drawn
    // (that one may have flushed).
    const InterpDrawArea due = CurrentArea();
    InterpDrawArea current = due;
    // A chain holds each record of the previous frame's order at most once.
    uint32_t next = first;
    for (uint32_t steps = 0; next != 0 && steps < INTERP_ORDER_ENTRIES; ++steps) {
        const uint32_t slot = (next - 1) & INTERP_RING_MASK;
        const InterpRecord &r = g_interp_pairs[slot];
        next = r.chain_next;
        if (next != 0) InterpPrefetchRecord(next - 1);
        if (r.store_frame != previous || r.tag_stamp == f) continue;
        if (!SameLayout(r, due)) continue;
        DrawGhost(slot, r, parity, current);
        current = CurrentArea();
    }
}
