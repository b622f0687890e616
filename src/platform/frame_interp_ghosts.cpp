// Ghosts and the pending list, the parts that need no renderer: the ghost
// build of each frame begin (which records of the previous frame vanished,
// where each of them is redrawn in the drawing order, and the coverage grid
// of their footprints) and the refinement of pending entries, which gives
// new faces and ghosts their final midpoint positions from the motion of
// nearby recorded vertices. The ghosts' drawing into the batch is in
// interp_ghost_batch.cpp.
//
// The recording's lists and archive (interp_batch.h) are defined here, beside
// the two routines that read them outside the renderer, so that programs
// without the GPU draw batch still link the frame begin and the sync.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <SDL3/SDL.h>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"

InterpBatchSide g_interp_batch;

static const float kFieldLimit = 2048.0f;  // vertices looked up in the field: strictly inside

// NUBO_INTERP_FIELD, read once (-1: not yet).
static int32_t g_field_switch = -1;

bool InterpFieldRefineOn(void) {
    if (g_field_switch < 0) {
        const char *text = getenv("NUBO_INTERP_FIELD");
        g_field_switch = text && text[0] == '0' ? 0 : 1;
    }
    return g_field_switch == 1;
}

void InterpRereadFieldForTest(void) { g_field_switch = -1; }


// --- pending refinement ----------------------------------------------------------------

// Where an archive vertex stands in the midpoint: its precise position when
// it has one, else its packed position.
static InterpXY ArchivePosition(const PsxVertex &v) {
    if (v.precise_depth > 0.0f) return InterpXY{v.precise_x, v.precise_y};
    return InterpXY{(float)v.x, (float)v.y};
}

static void Refine(InterpPendingPrim &e) {
    InterpBatchSide &b = g_interp_batch;
    const uint32_t n = e.vertex_count > INTERP_MAX_VERTICES ? (uint32_t)INTERP_MAX_VERTICES : e.vertex_count;
    PsxVertex *v = &b.archive[e.first_vertex];
    const int32_t grid = e.kind ? 1 : 0;
    InterpXY motion[INTERP_MAX_VERTICES] = {};
    uint32_t found = 0;
    double weight_sum = 0.0, mean_x = 0.0, mean_y = 0.0;
    if (InterpFieldRefineOn() && g_interp_field[grid].stamp == g_interp.frame_number) {
        for (uint32_t i = 0; i < n; ++i) {
            const InterpXY p = e.position[i];
            if (!(fabsf(p.x) < kFieldLimit && fabsf(p.y) < kFieldLimit)) continue;
            float d2 = 0.0f;
            if (!InterpFieldNearest(grid, p, e.depth[i], e.key_x, e.key_y, &motion[i], &d2)) continue;
            found |= 1u << i;
            const double w = 1.0 / ((double)d2 + 1.0);
            weight_sum += w;
            mean_x += w * motion[i].x;
            mean_y += w * motion[i].y;
        }
    }
    if (found != 0) {
        const InterpXY mean = {(float)(mean_x / weight_sum), (float)(mean_y / weight_sum)};
        for (uint32_t i = 0; i < n; ++i) {
            const bool own = (found >> i) & 1;
            if (!own && e.kind == 0) continue; // a ghost's unfound vertex keeps its place
            const InterpXY m = own ? motion[i] : mean;
            v[i].precise_x = e.position[i].x + m.x;
            v[i].precise_y = e.position[i].y + m.y;
            if (!(v[i].precise_depth > 0.0f)) v[i].precise_depth = 1.0f;
        }
    }
    // Entered into the field, moved or not, so that later entries see them.
    for (uint32_t i = 0; i < n; ++i) {
        InterpFieldInsert(grid, e.position[i], e.depth[i], e.key_x, e.key_y, ArchivePosition(v[i]));
        b.depth[e.first_vertex + i] = e.depth[i];
    }
    InterpDepthView view;
    static_assert(sizeof view == sizeof e.squeeze, "a pending entry keeps a depth view");
    memcpy(&view, e.squeeze, sizeof view);
    const uint32_t index_count = e.index_count > INTERP_MAX_VERTICES ? (uint32_t)INTERP_MAX_VERTICES : e.index_count;
    InterpDepthRaster(true, &view, b.archive, b.depth, e.indices, index_count, e.first_vertex, true);
    if (InterpProbeOn()) {
        // The recorded positions as the real side, the archive as the midpoint.
        PsxVertex real[INTERP_MAX_VERTICES];
        memcpy(real, v, n * sizeof(PsxVertex));
        for (uint32_t i = 0; i < n; ++i) {
            real[i].precise_x = e.position[i].x;
            real[i].precise_y = e.position[i].y;
            real[i].precise_depth = 1.0f;
        }
        const InterpRecord &r = g_interp_pairs[e.record & INTERP_RING_MASK];
        InterpProbeLog(&r, real, v, n, e.kind ? "new-final" : "ghost-final", r.tag, found, nullptr);
    }
}

uint32_t InterpRefinePending(uint32_t committed_vertices) {
    InterpBatchSide &b = g_interp_batch;
    const uint32_t limit = committed_vertices > INTERP_ARCHIVE_VERTICES ? (uint32_t)INTERP_ARCHIVE_VERTICES
                                                                        : committed_vertices;
    const uint32_t count = b.pending_count > INTERP_PENDING_ENTRIES ? (uint32_t)INTERP_PENDING_ENTRIES : b.pending_count;
    uint32_t refined = 0;
    for (uint32_t k = 0; k < count; ++k) {
        InterpPendingPrim &e = b.pending[k];
        if (e.refined) continue;
        const uint64_t end = (uint64_t)e.first_vertex + (e.vertex_count > INTERP_MAX_VERTICES ? INTERP_MAX_VERTICES
                                                                                                : e.vertex_count);
        if (end > limit) continue;
        e.refined = 1;
        Refine(e);
        refined++;
    }
    return refined;
}
