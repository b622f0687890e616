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
uint16_t g_interp_coverage[INTERP_COVER_ROWS][INTERP_COVER_COLUMNS];

static const float kCoverCell = 8.0f;      // pixels of a coverage cell side
static const float kMinDoubledArea = 1.0f; // smaller footprint triangles stamp nothing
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

uint16_t InterpCoverMark(void) {
    const uint16_t mark = (uint16_t)(g_interp.frame_number & 0xFFFF);
    return mark == 0 ? 1 : mark;
}


// --- ghost build ---------------------------------------------------------------------

// The triangles of a primitive of n vertices as local vertex numbers; a
// second triangle is given only when all its vertices exist.
static int32_t ShapeTriangles(uint32_t n, uint8_t tri[2][3]) {
    static const uint8_t kFirst[3] = {0, 1, 2}, kSecondQuad[3] = {2, 1, 3}, kSecondSix[3] = {3, 4, 5};
    if (n < 3) return 0;
    memcpy(tri[0], kFirst, 3);
    if (n == 3) return 1;
    if (n == 4) {
        memcpy(tri[1], kSecondQuad, 3);
        return 2;
    }
    if (n < 6) return 1;
    memcpy(tri[1], kSecondSix, 3);
    return 2;
}

// Stamps the cells whose centres lie inside the triangle (edges included).
static void StampTriangle(const float x[3], const float y[3], uint16_t mark) {
    const float area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (!(fabsf(area) >= kMinDoubledArea) || !isfinite(area)) return;
    const float left = InterpMinf(x[0], InterpMinf(x[1], x[2])), right = InterpMaxf(x[0], InterpMaxf(x[1], x[2]));
    const float top = InterpMinf(y[0], InterpMinf(y[1], y[2])), bottom = InterpMaxf(y[0], InterpMaxf(y[1], y[2]));
    // Cells whose centre (c + 0.5) x 8 lies in [left, right], within the grid.
    const float c0 = InterpMaxf(ceilf(left / kCoverCell - 0.5f), 0.0f);
    const float c1 = InterpMinf(floorf(right / kCoverCell - 0.5f), (float)(INTERP_COVER_COLUMNS - 1));
    const float r0 = InterpMaxf(ceilf(top / kCoverCell - 0.5f), 0.0f);
    const float r1 = InterpMinf(floorf(bottom / kCoverCell - 0.5f), (float)(INTERP_COVER_ROWS - 1));
    if (!(c0 <= c1) || !(r0 <= r1)) return;
    // Edge k from vertex k to k + 1 as e = ex x (py - ay) - ey x (px - ax),
    // taken with the sign of the area.
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    float ex[3], ey[3];
    for (int32_t k = 0; k < 3; ++k) {
        ex[k] = (x[(k + 1) % 3] - x[k]) * sign;
        ey[k] = (y[(k + 1) % 3] - y[k]) * sign;
    }
    uint16_t *const grid = &g_interp_coverage[0][0];
    for (int32_t row = (int32_t)r0; row <= (int32_t)r1; ++row) {
        const float py = (row + 0.5f) * kCoverCell;
        const float rows[3] = {ex[0] * (py - y[0]), ex[1] * (py - y[1]), ex[2] * (py - y[2])};
        uint16_t *const cells = grid + row * INTERP_COVER_COLUMNS;
        for (int32_t column = (int32_t)c0; column <= (int32_t)c1; ++column) {
            const float px = (column + 0.5f) * kCoverCell;
            if (rows[0] - ey[0] * (px - x[0]) >= 0.0f && rows[1] - ey[1] * (px - x[1]) >= 0.0f &&
                rows[2] - ey[2] * (px - x[2]) >= 0.0f)
                cells[column] = mark;
        }
    }
}

// Where a vanished record stands in the new frame: its last positions moved
// by its full motion (when measured in its last draw), relative to the
// drawing area's top-left corner.
static void StampFootprint(const InterpRecord &r, uint16_t mark) {
    const bool moving = r.motion_frame != 0 && r.motion_frame == r.last_frame;
    uint8_t tri[2][3];
    const uint32_t n = r.store_vertices > INTERP_MAX_VERTICES ? (uint32_t)INTERP_MAX_VERTICES : r.store_vertices;
    const int32_t triangles = ShapeTriangles(n, tri);
    for (int32_t t = 0; t < triangles; ++t) {
        float x[3], y[3];
        for (int32_t k = 0; k < 3; ++k) {
            const uint32_t i = tri[t][k];
            x[k] = r.position[i].x + (moving ? r.motion[i].dx : 0.0f) + (float)r.area_origin_x;
            y[k] = r.position[i].y + (moving ? r.motion[i].dy : 0.0f) + (float)r.area_origin_y;
        }
        StampTriangle(x, y, mark);
    }
}

void InterpBuildGhosts(void) {
    g_interp.ghost_chain_first = 0;
    g_interp.ghost_chain_next = 0;
    g_interp.ghost_cut = 0;
    const uint32_t f = g_interp.frame_number;
    // The marks repeat every 65,536 frames, and the frames whose low bits are
    // 0 and 1 share mark 1: old stamps must not read as this frame's.
    if ((f & 0xFFFF) <= 1) memset(g_interp_coverage, 0, sizeof g_interp_coverage);
    if (f < 2 || !InterpGhostsOn()) return;
    const uint32_t previous = f - 1, parity = previous & 1;
    const uint32_t count = g_interp.order_count[parity] > INTERP_ORDER_ENTRIES ? (uint32_t)INTERP_ORDER_ENTRIES
                                                                             : g_interp.order_count[parity];
    if (count == 0) return;
    const uint32_t *order = g_interp_batch.order[parity];
    uint32_t vanished = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const InterpRecord &r = g_interp_pairs[order[k] & INTERP_RING_MASK];
        if (r.store_frame == previous && r.tag_stamp != f) vanished++;
    }
    if (InterpStatsOn())
        SDL_Log("[ghost-build] f=%u order=%u store=%u vanished=%u", f, count, g_interp.store_count[parity], vanished);
    if ((uint64_t)vanished * 2 > count) {
        g_interp.ghost_cut = 1;
        return;
    }
    if (vanished == 0) return;
    const uint16_t mark = InterpCoverMark();
    uint32_t anchor = 0; // slot + 1 of the last record drawn again, 0 before any
    uint32_t last = 0;   // slot + 1 of the current chain's last ghost, 0 while empty
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t slot = order[k] & INTERP_RING_MASK;
        InterpRecord &r = g_interp_pairs[slot];
        if (r.store_frame != previous) continue;
        if (r.tag_stamp == f) {
            r.chain_frame = f;
            r.ghost_chain = 0;
            anchor = slot + 1;
            last = 0;
            continue;
        }
        r.chain_next = 0;
        if (last != 0)
            g_interp_pairs[last - 1].chain_next = slot + 1;
        else if (anchor != 0)
            g_interp_pairs[anchor - 1].ghost_chain = slot + 1;
        else
            g_interp.ghost_chain_first = slot + 1;
        last = slot + 1;
        StampFootprint(r, mark);
    }
}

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
        const uint32_t n = e.vertex_count > INTERP_MAX_VERTICES ? (uint32_t)INTERP_MAX_VERTICES : e.vertex_count;
        const uint64_t end = (uint64_t)e.first_vertex + n;
        if (end > limit) continue;
        e.refined = 1;
        refined++;
        // Only well-formed entries are moved: indices inside the primitive.
        bool usable = n > 0 && e.index_count <= INTERP_MAX_VERTICES;
        for (uint32_t k = 0; usable && k < e.index_count; ++k) usable = e.indices[k] < n;
        if (usable) Refine(e);
    }
    return refined;
}
