// The midpoint picture's sync point: when something the queued midpoint runs
// depend on is about to change, and at the end of each frame, the committed
// part of the frame vertex archive is finished (T-junction repair, the final
// positions of pending primitives and of line outlines) and drawn into the
// interpolation target;
// then the work lists drop what was done and the open batch's mirror moves
// to the front of the archive. The GPU side is frame_interp_draw.cpp.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "nubo/nubo_log.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"

static const char *const kSyncReasonNames[INTERP_SYNC_REASONS] = {"frame",   "full",    "texture", "clut",
                                                                  "target",  "present", "settings"};

static const float kBaseFine = 0.25f;      // pixels: precise positions at a scale above 1
static const float kBaseCoarse = 0.75f;    // pixels: whole-pixel positions
static const float kLengthAllowance = 0.004f; // of an edge's previous length, when one side is hidden
static const float kEndReach = 0.5f;       // pixels from an edge's end point that are not a junction
static const float kDepthTolerance = 0.1f; // of the larger depth
static const float kMoveLimit = 6.0f;      // pixels a midpoint may move onto the neighbour's edge
static const float kFar = 1.0e9f;
static const float kCellSize = 16.0f;

static int32_t g_junctions_switch = -1;
static uint8_t g_warned[INTERP_SYNC_REASONS];

bool InterpJunctionsOn(void) {
    if (g_junctions_switch < 0) {
        const char *text = getenv("NUBO_INTERP_JUNCTIONS");
        g_junctions_switch = text && text[0] == '0' ? 0 : 1;
    }
    return g_junctions_switch == 1;
}

int32_t InterpHoldsBatches(void) { return g_interp.committed > 0 ? 1 : 0; }

// --- T-junctions ---------------------------------------------------------------------

// Projection of p onto segment a-b: the parameter and the perpendicular
// distance; (-1, far) for a segment not longer than one pixel.
static void Project(InterpXY p, InterpXY a, InterpXY b, float *t, float *d, float *length) {
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float len2 = ex * ex + ey * ey;
    *length = sqrtf(len2);
    if (!(len2 > 1.0f)) {
        *t = -1.0f;
        *d = kFar;
        return;
    }
    const float px = p.x - a.x, py = p.y - a.y;
    *t = (px * ex + py * ey) / len2;
    *d = fabsf(px * ey - py * ex) / *length;
}

// The neighbour edge that vertex i of the entry sits on, or null.
static const InterpEdge *FindEdge(const InterpJunctionPrim &j, uint32_t i, float base) {
    const InterpEdgeIndex &ix = g_interp_edges;
    const InterpXY p = j.previous[i], c = j.current[i];
    if (!(fabsf(p.x) < 2048.0f && fabsf(p.y) < 2048.0f)) return nullptr;
    const uint32_t bucket =
        InterpCellBucket(j.key_x, j.key_y, (int32_t)floorf(p.x / kCellSize), (int32_t)floorf(p.y / kCellSize));
    if (ix.buckets[bucket].stamp != ix.stamp) return nullptr;
    const InterpEdge *best = nullptr;
    float best_score = kFar;
    const uint32_t key = InterpEdgeKey(j.key_x, j.key_y);
    uint32_t ref_count = 0;
    const InterpEdgeRef *refs = InterpEdgeBucketRefs(bucket, &ref_count);
    for (uint32_t r = 0; r < ref_count; ++r) {
        const InterpEdgeRef &ref = refs[r];
        if (ref.record == j.record || ref.key != key) continue;
        // Cheap tests first, without roots or divisions: strictly inside the
        // segment's span, and half a pixel or more from both ends.
        const float ex = ref.previous_b.x - ref.previous_a.x, ey = ref.previous_b.y - ref.previous_a.y;
        const float len2 = ex * ex + ey * ey;
        const float px = p.x - ref.previous_a.x, py = p.y - ref.previous_a.y;
        const float dot = px * ex + py * ey;
        if (!(len2 > 1.0f) || !(dot > 0.0f && dot < len2)) continue;
        const float rest = len2 - dot, reach2 = kEndReach * kEndReach * len2;
        if (dot * dot < reach2 || rest * rest < reach2) continue;
        const InterpEdge &e = ix.edges[ref.edge];
        float t, d, length;
        Project(p, e.previous_a, e.previous_b, &t, &d, &length);
        if (!(t > 0.0f && t < 1.0f)) continue;
        if (length * t < kEndReach || length * (1.0f - t) < kEndReach) continue;
        const bool both_visible = j.visible && e.visible;
        float t2 = 0.0f, d2 = 0.0f;
        if (both_visible) {
            if (!(d < base)) continue;
            float length2;
            Project(c, e.current_a, e.current_b, &t2, &d2, &length2);
            if (!(t2 > 0.0f && t2 < 1.0f && d2 < base)) continue;
        } else if (!(d < base + kLengthAllowance * length)) {
            continue;
        }
        const float depth = j.depth[i];
        if (depth > 0.0f && e.depth_a > 0.0f && e.depth_b > 0.0f) {
            const float along = 1.0f / ((1.0f - t) / e.depth_a + t / e.depth_b);
            if (fabsf(depth - along) > kDepthTolerance * fmaxf(depth, along)) continue;
        }
        const float score = both_visible ? d + d2 : 2.0f * d;
        if (score < best_score) {
            best_score = score;
            best = &e;
        }
    }
    return best;
}

// The vertex-field entry (number + 1) of a grid, when it belongs to this frame.
static InterpFieldEntry *FieldEntry(int32_t grid, uint32_t number) {
    InterpFieldGrid &g = g_interp_field[grid];
    if (number == 0 || g.stamp != g_interp.frame_number || number > g.count) return nullptr;
    return &g.entries[number - 1];
}

uint32_t InterpRepairJunctions(uint32_t count, float base) {
    InterpBatchSide &b = g_interp_batch;
    uint32_t moved = 0;
    if (count > b.junction_count) count = b.junction_count;
    for (uint32_t k = 0; k < count; ++k) {
        const InterpJunctionPrim &j = b.junctions[k];
        const uint32_t n = j.vertex_count <= INTERP_MAX_VERTICES ? j.vertex_count : INTERP_MAX_VERTICES;
        for (uint32_t i = 0; i < n; ++i) {
            if ((uint64_t)j.first_vertex + i >= INTERP_ARCHIVE_VERTICES) break;
            PsxVertex &v = b.archive[j.first_vertex + i];
            if (!(v.precise_depth > 0.0f)) continue;
            const InterpEdge *e = FindEdge(j, i, base);
            if (!e) continue;
            float s, d, length;
            Project(InterpXY{v.precise_x, v.precise_y}, e->midpoint_a, e->midpoint_b, &s, &d, &length);
            if (!(length > 1.0f) || !(s > 0.0f && s < 1.0f) || !(d <= kMoveLimit)) continue;
            const InterpXY m = {e->midpoint_a.x + s * (e->midpoint_b.x - e->midpoint_a.x),
                                e->midpoint_a.y + s * (e->midpoint_b.y - e->midpoint_a.y)};
            v.precise_x = m.x;
            v.precise_y = m.y;
            for (int32_t grid = 0; grid < 2; ++grid)
                if (InterpFieldEntry *f = FieldEntry(grid, j.field[i][grid])) {
                    f->dx = m.x - f->x;
                    f->dy = m.y - f->y;
                }
            moved++;
        }
    }
    return moved;
}

// --- the sync ------------------------------------------------------------------------

// Entries of a list in queue order whose first vertex lies below w.
template <typename Entry>
static uint32_t Complete(const Entry *entries, uint32_t count, uint32_t w) {
    uint32_t n = 0;
    while (n < count && entries[n].first_vertex < w) n++;
    return n;
}

// Removes the first `done` entries and moves the rest w vertices forward.
template <typename Entry>
static void Compact(Entry *entries, uint32_t *count, uint32_t done, uint32_t w) {
    uint32_t keep = 0;
    for (uint32_t i = done; i < *count; ++i) {
        if (keep != i) entries[keep] = entries[i];
        entries[keep++].first_vertex -= w;
    }
    *count = keep;
}

void InterpMidpointSync(int32_t reason) {
    if (reason < 0 || reason >= INTERP_SYNC_REASONS) reason = INTERP_SYNC_FRAME;
    InterpBatchSide &b = g_interp_batch;
    const uint32_t w = g_interp.committed;
    const uint32_t g = Complete(b.pending, b.pending_count, w);
    const uint32_t j = Complete(b.junctions, b.junction_count, w);
    const uint32_t o = InterpCompleteLines(w);
    g_interp.stats.syncs[reason]++;
    if (reason != INTERP_SYNC_FRAME && g + j + o > 0) {
        g_interp.stats.early_syncs++;
        if (!g_warned[reason]) {
            g_warned[reason] = 1;
            NUBO_LOGW("midpoint of frame %u placed before the frame was complete (%s): %u ghosts and new faces, "
                      "%u T-junction primitives and %u outlines see only the neighbours queued so far",
                      g_interp.frame_number, kSyncReasonNames[reason], g, j, o);
        }
    }
    if (InterpJunctionsOn() && j > 0 && g_interp_edges.stamp == g_interp.frame_number) {
        const float base = InterpGpuPreciseSettings() && InterpGpuScale() > 1 ? kBaseFine : kBaseCoarse;
        InterpRepairJunctions(j, base);
    }
    InterpRefinePending(w);
    InterpRefineOutlines(w);
    if (InterpQueuedRuns() > 0 && InterpReady() && !InterpGpuDrawQueued()) {
        g_interp.next_frame_tracked = 0;
        g_interp.tracked_primitives = 0;
    }
    Compact(b.pending, &b.pending_count, g, w);
    Compact(b.junctions, &b.junction_count, j, w);
    InterpCompactLines(w);
    const uint32_t open = InterpGpuOpenVertices();
    if (w > 0 && open > 0 && (uint64_t)w + open <= INTERP_ARCHIVE_VERTICES) {
        memmove(&b.archive[0], &b.archive[w], (size_t)open * sizeof(PsxVertex));
        memmove(&b.depth[0], &b.depth[w], (size_t)open * sizeof(float));
    }
    g_interp.committed = 0;
    g_interp.committed_indices = 0;
    g_interp.clut_loads = 0;
    InterpGpuClearQueue();
}

void InterpSyncRereadSwitchesForTest(void) {
    g_junctions_switch = -1;
    memset(g_warned, 0, sizeof g_warned);
}
