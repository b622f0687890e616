// Frame interpolation's per-frame spatial memory: the vertex field (two grids
// of recorded vertices with their midpoint offsets, searched for the nearest
// vertex under the same drawing offset) and the edge index (the triangle
// edges of paired primitives by 16-pixel cell). Frame stamps make older
// frames' contents invisible; nothing is ever cleared.
#include <math.h>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"

InterpFieldGrid g_interp_field[2];
InterpEdgeIndex g_interp_edges;

static const float kFieldLimit = 2048.0f;   // positions recorded: strictly inside +-2048
static const float kCellSize = 16.0f;       // pixels of a cell side
static const float kNearestBound = 576.0f;  // 24 pixels, squared
static const float kNearestReach = kFieldLimit + 48.0f; // queries farther out cannot meet an entry
static const int32_t kNearestCells = 2;     // cells searched on each side of the query's cell
static const float kEdgeMargin = 2.0f;      // pixels an edge's box grows by

static int32_t Cell(float v) { return (int32_t)floorf(v / kCellSize); }

static bool Inside(InterpXY p, float limit) { return fabsf(p.x) < limit && fabsf(p.y) < limit; }

uint32_t InterpCellBucket(int32_t key_x, int32_t key_y, int32_t cell_x, int32_t cell_y) {
    const uint32_t k = ((uint32_t)key_x * 977u + (uint32_t)key_y) * 0xC2B2AE3Du;
    const uint32_t h = k ^ ((uint32_t)cell_y * 0x85EBCA77u) ^ ((uint32_t)cell_x * 0x9E3779B1u);
    return (h ^ (h >> 16)) & (INTERP_GRID_BUCKETS - 1);
}

// A bucket as this frame sees it: one stamped with an older frame is empty.
static InterpBucket &FreshBucket(InterpBucket *buckets, uint32_t b) {
    InterpBucket &bucket = buckets[b];
    if (bucket.stamp != g_interp.frame_number) {
        bucket.stamp = g_interp.frame_number;
        bucket.head = 0;
    }
    return bucket;
}

uint32_t InterpFieldInsert(int32_t grid, InterpXY position, float depth, int32_t key_x, int32_t key_y,
                           InterpXY midpoint) {
    InterpFieldGrid &g = g_interp_field[grid & 1];
    if (g.stamp != g_interp.frame_number) {
        g.stamp = g_interp.frame_number;
        g.count = 0;
    } else if (g.count >= INTERP_FIELD_ENTRIES) {
        InterpEvict(INTERP_TABLE_FIELD);
        return 0;
    }
    if (!Inside(position, kFieldLimit)) return 0;
    InterpBucket &bucket =
        FreshBucket(g.buckets, InterpCellBucket(key_x, key_y, Cell(position.x), Cell(position.y)));
    InterpFieldEntry &e = g.entries[g.count];
    e.x = position.x;
    e.y = position.y;
    e.depth = depth;
    e.dx = midpoint.x - position.x;
    e.dy = midpoint.y - position.y;
    e.key_x = (int16_t)key_x;
    e.key_y = (int16_t)key_y;
    e.next = bucket.head;
    bucket.head = ++g.count;
    return g.count;
}

int32_t InterpFieldNearest(int32_t grid, InterpXY position, float depth, int32_t key_x, int32_t key_y,
                           InterpXY *offset, float *distance) {
    const InterpFieldGrid &g = g_interp_field[grid & 1];
    if (g.stamp != g_interp.frame_number || !Inside(position, kNearestReach)) return 0;
    const int32_t cx = Cell(position.x), cy = Cell(position.y);
    const InterpFieldEntry *best = nullptr;
    float best_d2 = kNearestBound;
    for (int32_t y = cy - kNearestCells; y <= cy + kNearestCells; ++y) {
        for (int32_t x = cx - kNearestCells; x <= cx + kNearestCells; ++x) {
            const InterpBucket &bucket = g.buckets[InterpCellBucket(key_x, key_y, x, y)];
            if (bucket.stamp != g_interp.frame_number) continue;
            for (uint32_t n = bucket.head; n != 0 && n <= g.count; n = g.entries[n - 1].next) {
                const InterpFieldEntry &e = g.entries[n - 1];
                if (e.key_x != key_x || e.key_y != key_y) continue;
                if (depth > 0.0f && e.depth > 0.0f && fabsf(e.depth - depth) > fmaxf(e.depth, depth) * 0.25f)
                    continue;
                const float ex = e.x - position.x, ey = e.y - position.y;
                const float d2 = ex * ex + ey * ey;
                if (d2 < best_d2) {
                    best_d2 = d2;
                    best = &e;
                }
            }
        }
    }
    if (!best) return 0;
    offset->x = best->dx;
    offset->y = best->dy;
    *distance = best_d2;
    return 1;
}

void InterpEdgeInsert(InterpXY previous_a, InterpXY previous_b, InterpXY current_a, InterpXY current_b,
                      InterpXY midpoint_a, InterpXY midpoint_b, float depth_a, float depth_b, uint32_t record,
                      int32_t key_x, int32_t key_y, int32_t visible) {
    if (!Inside(previous_a, kFieldLimit) || !Inside(previous_b, kFieldLimit)) return;
    InterpEdgeIndex &ix = g_interp_edges;
    if (ix.stamp != g_interp.frame_number) {
        ix.stamp = g_interp.frame_number;
        ix.count = ix.ref_count = 0;
    }
    if (ix.count >= INTERP_EDGES) {
        InterpEvict(INTERP_TABLE_EDGES);
        return;
    }
    const int32_t x0 = Cell(fminf(previous_a.x, previous_b.x) - kEdgeMargin);
    const int32_t x1 = Cell(fmaxf(previous_a.x, previous_b.x) + kEdgeMargin);
    const int32_t y0 = Cell(fminf(previous_a.y, previous_b.y) - kEdgeMargin);
    const int32_t y1 = Cell(fmaxf(previous_a.y, previous_b.y) + kEdgeMargin);
    const uint32_t cells = (uint32_t)(x1 - x0 + 1) * (uint32_t)(y1 - y0 + 1);
    if (cells > INTERP_EDGE_CELLS_MAX) return;
    if (ix.ref_count + cells > INTERP_EDGE_REFS) {
        InterpEvict(INTERP_TABLE_EDGE_REFS);
        return;
    }
    const uint32_t number = ix.count++;
    ix.edges[number] = InterpEdge{previous_a, previous_b, current_a, current_b, midpoint_a, midpoint_b,
                                  depth_a, depth_b, record, (int16_t)key_x, (int16_t)key_y,
                                  (uint8_t)(visible ? 1 : 0)};
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            InterpBucket &bucket = FreshBucket(ix.buckets, InterpCellBucket(key_x, key_y, x, y));
            ix.refs[ix.ref_count] = {number, bucket.head};
            bucket.head = ++ix.ref_count;
        }
    }
}

void InterpClearFieldStamps(void) {
    for (InterpFieldGrid &g : g_interp_field) {
        g.stamp = 0;
        g.count = 0;
        for (InterpBucket &b : g.buckets) b = InterpBucket{};
    }
    g_interp_edges.stamp = 0;
    g_interp_edges.count = g_interp_edges.ref_count = 0;
    for (InterpBucket &b : g_interp_edges.buckets) b = InterpBucket{};
}
