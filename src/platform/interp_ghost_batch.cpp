// Ghosts drawn into the batch: a primitive that the previous game frame drew
// and this one no longer draws is drawn again, in the midpoint picture only,
// right after the primitive that preceded it in the previous frame, at its
// last position moved on by half its last motion. Its batch copy is moved
// offscreen, so the real frame never shows it; a kind-0 pending entry gives
// its archive copy the final positions when the midpoint is drawn. In a file
// of its own so that only programs with the GPU draw batch link it.
#include <string.h>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_widescreen.h"

static const int16_t kOffscreen = -2048;
static const uint16_t kNoClut = 0xFFFF;
static const uint16_t kPageBits = 0x1FF;

static InterpDepthView CurrentView(void) {
    SqueezeParams sq = {};
    FillSqueezeParams(&sq);
    return InterpDepthView{InterpOneWord(sq.offset_x),          InterpOneWord(sq.offset_y),
                           InterpOneWord(sq.squeeze),           InterpOneWord(sq.centre),
                           (float)InterpOneWord(sq.area[0]),    (float)InterpOneWord(sq.area[1]),
                           (float)InterpOneWord(sq.area[2]),    (float)InterpOneWord(sq.area[3])};
}

// The record's drawing area at the store is the current one.
static bool SameLayout(const InterpRecord &r, const InterpDrawArea &a) {
    return r.area_origin_x == (int16_t)(a.offset_x - a.left) && r.area_origin_y == (int16_t)(a.offset_y - a.top) &&
           r.area_width == (int16_t)(a.right - a.left) && r.area_height == (int16_t)(a.bottom - a.top);
}

static void DrawGhost(uint32_t slot, const InterpRecord &r, uint32_t parity) {
    const uint32_t n = r.store_vertices, ni = r.store_indices;
    if (n == 0 || n > INTERP_MAX_VERTICES || ni > INTERP_MAX_VERTICES ||
        (uint64_t)r.store_first + n > INTERP_STORE_VERTICES)
        return;
    for (uint32_t k = 0; k < ni; ++k)
        if (r.store_index_list[k] >= n) return;
    const PsxVertex *stored = &g_interp_batch.store[parity][r.store_first];
    const bool textured = stored[0].clut != kNoClut;
    if (textured) PrepareClutForPrim((uint16_t)(stored[0].page_attr & kPageBits), stored[0].clut);
    if (BatchNeedsFlush(n, ni)) Draw_FlushFor(FLUSH_OVERFLOW);
    const uint32_t cursor = g_batch.vertex_cursor, index_cursor = g_batch.index_cursor;
    const uint32_t archive_first = g_interp.committed + cursor;
    if ((uint64_t)cursor + n > BATCH_MAX_VERTICES || (uint64_t)index_cursor + ni > BATCH_MAX_INDICES ||
        (uint64_t)archive_first + n > INTERP_ARCHIVE_VERTICES)
        return;
    InterpDrawArea area = {};
    InterpGpuDrawArea(&area);
    const bool pending = InterpPendingAppend(0, slot, archive_first, n, r.position, r.depth, r.store_index_list, ni,
                                             area.offset_x, area.offset_y);

    // The real frame's copy draws nothing; the midpoint's stands half a
    // motion on from the last draw.
    const bool moving = r.motion_frame != 0 && r.motion_frame == r.last_frame;
    InterpXY placed[INTERP_MAX_VERTICES];
    PsxVertex *real = &g_batch.vertices[cursor];
    PsxVertex *mid = &g_interp_batch.archive[archive_first];
    InterpCopyVertices(real, stored, n);
    InterpCopyVertices(mid, stored, n);
    for (uint32_t i = 0; i < n; ++i) {
        real[i].x = real[i].y = kOffscreen;
        real[i].precise_x = real[i].precise_y = (float)kOffscreen;
        real[i].precise_depth = -1.0f;
        g_batch.depth_mirror[cursor + i] = -1.0f;
        placed[i] = InterpXY{r.position[i].x + (moving ? 0.5f * r.motion[i].dx : 0.0f),
                             r.position[i].y + (moving ? 0.5f * r.motion[i].dy : 0.0f)};
        mid[i].precise_x = placed[i].x;
        mid[i].precise_y = placed[i].y;
        mid[i].precise_depth = r.position[i].w > 0.0f ? r.position[i].w : 1.0f;
        g_interp_batch.depth[archive_first + i] = r.depth[i];
        if (textured) real[i].plane_b[3] = mid[i].plane_b[3] = g_clut_cache.row; // the CLUT's ring row now
    }
    const uint32_t base = g_batch.vertex_count;
    for (uint32_t k = 0; k < ni; ++k) g_batch.indices[index_cursor + k] = base + r.store_index_list[k];
    if (textured) g_batch.textured = 1;
    // Without a pending entry nothing would put it into the midpoint's depth
    // map later.
    if (!pending) {
        const InterpDepthView view = CurrentView();
        InterpDepthRaster(true, &view, g_interp_batch.archive, g_interp_batch.depth, r.store_index_list, ni,
                          archive_first, true);
    }
    DrawBatchCommit(n, ni);

    g_interp.stats.count[INTERP_CLASS_GHOST]++;
    if (n == 3 || n == 4 || n == 6) g_interp.stats.area[INTERP_CLASS_GHOST] += InterpClippedAreaIn(area, placed, (int32_t)n);
    if (InterpProbeOn()) InterpProbeLog(&r, stored, mid, n, "ghost", r.tag, 0, r.depth);
}

void InterpDrawGhosts(uint32_t first) {
    const uint32_t f = g_interp.frame_number;
    if (f < 2) return;
    const uint32_t previous = f - 1, parity = previous & 1;
    InterpDrawArea area = {};
    InterpGpuDrawArea(&area);
    // A chain holds each record of the previous frame's order at most once.
    uint32_t next = first;
    for (uint32_t steps = 0; next != 0 && steps < INTERP_ORDER_ENTRIES; ++steps) {
        const uint32_t slot = (next - 1) & INTERP_RING_MASK;
        const InterpRecord &r = g_interp_pairs[slot];
        next = r.chain_next;
        if (r.store_frame != previous || r.tag_stamp == f || !SameLayout(r, area)) continue;
        DrawGhost(slot, r, parity);
    }
}
