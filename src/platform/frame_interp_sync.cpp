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
#include <emmintrin.h> // x86-64 always has SSE2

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
static const float kEndsNear = kEndReach * 0.999f; // of the length, for the first tests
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
static inline void Project(InterpXY p, InterpXY a, InterpXY b, float *t, float *d, float *length) {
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

// The edge index as the walk's first tests read it: each edge's line (the
// previous segment's start and direction, the span of the projection (dot
// product with the direction) at least half a pixel from both ends, and the
// widest squared distance times the squared length that the tests allow it
// under the base distance in use, none for a segment not longer than a
// pixel, which takes no vertex), and the edge numbers of the references
// bucket by bucket in chain order. Taken again when the index changed or the
// base distance is another.
static constexpr uint32_t kBlock = 8; // references tested together
static constexpr uint32_t kRefSlots = (uint32_t)INTERP_EDGE_REFS + kBlock; // a last block may read past the end
struct EdgeRefs {
    uint32_t stamp, generation, count, ref_count;
    float base;
    uint32_t start[INTERP_GRID_BUCKETS + 1];
    uint32_t edge[kRefSlots]; // every one below INTERP_EDGES, also past the end
    struct alignas(16) Line {
        float ax, ay, ex, ey; // segment start and direction
        float lo, hi, reach2; // projection span, squared reach times the squared length
        float unused;
    } line[INTERP_EDGES];
};
static EdgeRefs g_edge_refs;

static const EdgeRefs &CurrentEdgeRefs(float base) {
    const InterpEdgeIndex &ix = g_interp_edges;
    EdgeRefs &s = g_edge_refs;
    const uint32_t generation = InterpEdgeGeneration();
    if (s.stamp == ix.stamp && s.generation == generation && s.count == ix.count && s.ref_count == ix.ref_count &&
        s.base == base)
        return s;
    const uint32_t count = ix.count < INTERP_EDGES ? ix.count : (uint32_t)INTERP_EDGES;
    for (uint32_t n = 0; n < count; ++n) {
        const InterpEdge &e = ix.edges[n];
        const float ax = e.previous_a.x, ay = e.previous_a.y;
        const float ex = e.previous_b.x - ax, ey = e.previous_b.y - ay;
        const float len2 = ex * ex + ey * ey;
        // The distance allowed is below base + 0.004 x length whichever side
        // is visible (the margins cover rounding); a segment not longer than
        // a pixel takes no vertex.
        const float length = sqrtf(len2), reach = (base + kLengthAllowance * length) * length;
        const float lo = kEndsNear * length;
        s.line[n] = EdgeRefs::Line{ax, ay, ex, ey, lo, len2 - lo, len2 > 1.0f ? reach * reach * 1.001f : -1.0f, 0.0f};
    }
    // A bucket's chain holds its references of this filling, newest first:
    // counted by bucket, then placed from the newest down. A bucket stamped
    // with another filling is never read (the walk stops at its stamp), so
    // its references need no test here.
    const uint32_t ref_count = ix.ref_count < INTERP_EDGE_REFS ? ix.ref_count : (uint32_t)INTERP_EDGE_REFS;
    static uint32_t cursor[INTERP_GRID_BUCKETS + 1];
    memset(cursor, 0, sizeof cursor);
    for (uint32_t r = 0; r < ref_count; ++r)
        if (ix.refs[r].edge < count) cursor[(ix.refs[r].bucket & (INTERP_GRID_BUCKETS - 1)) + 1]++;
    for (uint32_t b = 0; b < INTERP_GRID_BUCKETS; ++b) {
        cursor[b + 1] += cursor[b];
        s.start[b] = cursor[b];
    }
    for (uint32_t r = ref_count; r-- > 0;) {
        const InterpEdgeIndex::Ref &ref = ix.refs[r];
        if (ref.edge < count) s.edge[cursor[ref.bucket & (INTERP_GRID_BUCKETS - 1)]++] = ref.edge;
    }
    s.start[INTERP_GRID_BUCKETS] = cursor[INTERP_GRID_BUCKETS];
    s.stamp = ix.stamp;
    s.generation = generation;
    s.count = ix.count;
    s.ref_count = ix.ref_count;
    s.base = base;
    return s;
}

// The references first .. first + 7 that pass the tests needing neither
// roots nor divisions (bit k for first + k): inside the segment's span half
// a pixel or more from both ends, and no farther from the line than the
// widest distance the full tests allow. The tests keep a margin for
// rounding: the full tests decide. References past the bucket's end are
// tested too; the caller drops their bits.
static uint32_t NearBlockPlain(const EdgeRefs &s, uint32_t first, InterpXY p) {
    const uint32_t *edge = s.edge + first;
    uint32_t mask = 0;
    for (uint32_t k = 0; k < kBlock; ++k) {
        const EdgeRefs::Line &l = s.line[edge[k]];
        const float px = p.x - l.ax, py = p.y - l.ay;
        const float dot = px * l.ex + py * l.ey, cross = px * l.ey - py * l.ex;
        const bool ok = dot >= l.lo && dot <= l.hi && cross * cross <= l.reach2;
        mask |= (uint32_t)ok << k;
    }
    return mask;
}

// The same four references at a time in SSE2 lanes, lane by lane the same
// operations (the same bits): the fast twin, about 1.4 times the plain
// one's speed on a sync of a mesh full of T-junctions.
static uint32_t NearBlockFast(const EdgeRefs &s, uint32_t first, InterpXY p) {
    const uint32_t *edge = s.edge + first;
    uint32_t mask = 0;
    const __m128 pxs = _mm_set1_ps(p.x), pys = _mm_set1_ps(p.y);
    for (uint32_t k = 0; k < kBlock; k += 4) {
        // Four edges' lines turned into one register a field.
        const EdgeRefs::Line &l0 = s.line[edge[k]], &l1 = s.line[edge[k + 1]];
        const EdgeRefs::Line &l2 = s.line[edge[k + 2]], &l3 = s.line[edge[k + 3]];
        __m128 ax = _mm_load_ps(&l0.ax), ay = _mm_load_ps(&l1.ax), ex = _mm_load_ps(&l2.ax), ey = _mm_load_ps(&l3.ax);
        _MM_TRANSPOSE4_PS(ax, ay, ex, ey);
        __m128 lo = _mm_load_ps(&l0.lo), hi = _mm_load_ps(&l1.lo), reach2 = _mm_load_ps(&l2.lo);
        __m128 unused = _mm_load_ps(&l3.lo);
        _MM_TRANSPOSE4_PS(lo, hi, reach2, unused);
        const __m128 px = _mm_sub_ps(pxs, ax), py = _mm_sub_ps(pys, ay);
        const __m128 dot = _mm_add_ps(_mm_mul_ps(px, ex), _mm_mul_ps(py, ey));
        const __m128 cross = _mm_sub_ps(_mm_mul_ps(px, ey), _mm_mul_ps(py, ex));
        __m128 ok = _mm_and_ps(_mm_cmpge_ps(dot, lo), _mm_cmple_ps(dot, hi));
        ok = _mm_and_ps(ok, _mm_cmple_ps(_mm_mul_ps(cross, cross), reach2));
        mask |= (uint32_t)_mm_movemask_ps(ok) << k;
    }
    return mask;
}

static inline uint32_t NearBlock(const EdgeRefs &s, uint32_t first, InterpXY p) {
    if (g_interp_paths == INTERP_PATHS_FAST) return NearBlockFast(s, first, p);
    return NearBlockPlain(s, first, p);
}

// Where a position stands against an edge's previous segment (its
// projection), and whether that is strictly inside the segment, half a pixel
// or more from both ends.
struct EdgePlace {
    uint32_t edge;
    float t, d, length;
};
static inline bool PlaceOnEdge(InterpXY p, const InterpEdge &e, EdgePlace *place) {
    Project(p, e.previous_a, e.previous_b, &place->t, &place->d, &place->length);
    const float t = place->t, length = place->length;
    if (!(t > 0.0f && t < 1.0f)) return false;
    return !(length * t < kEndReach || length * (1.0f - t) < kEndReach);
}

// Whether edge e, another record's under the same offset, on which vertex i
// of the entry is placed, passes the rest of the tests (its score then in
// *score).
static bool EdgeTakes(const InterpEdge &e, const EdgePlace &place, const InterpJunctionPrim &j, uint32_t i,
                      float base, float *score) {
    if (e.record == j.record) return false;
    const float t = place.t, d = place.d, length = place.length;
    const bool both_visible = j.visible && e.visible;
    float t2 = 0.0f, d2 = 0.0f;
    if (both_visible) {
        if (!(d < base)) return false;
        float length2;
        Project(j.current[i], e.current_a, e.current_b, &t2, &d2, &length2);
        if (!(t2 > 0.0f && t2 < 1.0f && d2 < base)) return false;
    } else if (!(d < base + kLengthAllowance * length)) {
        return false;
    }
    const float depth = j.depth[i];
    if (depth > 0.0f && e.depth_a > 0.0f && e.depth_b > 0.0f) {
        const float along = 1.0f / ((1.0f - t) / e.depth_a + t / e.depth_b);
        if (fabsf(depth - along) > kDepthTolerance * fmaxf(depth, along)) return false;
    }
    *score = both_visible ? d + d2 : 2.0f * d;
    return true;
}

// The candidates of the positions met lately in one repair (the edges under
// the same offset on which the position is placed, with their projections):
// vertices shared by neighbouring primitives meet the same position again
// soon, and its candidates depend only on the position, the drawing offset
// and the edge view. A small table of one cache line a position, keyed by
// the position's bits, a newer position taking an older one's slot; a
// position with more candidates than a slot holds is not kept. Each vertex
// still takes the rest of the tests.
static constexpr uint32_t kSeenSlots = 2048; // a power of two
static constexpr uint32_t kSeenPlaces = 3;
struct alignas(64) SeenPosition {
    uint32_t x, y, key;
    uint32_t tag; // the repair's serial times 4, plus the number of places
    EdgePlace places[kSeenPlaces]; // in chain order
};
static_assert(sizeof(SeenPosition) == 64, "a position a cache line");
static SeenPosition g_seen[kSeenSlots];
static uint32_t g_seen_serial;

static void ForgetSeenPositions(void) {
    if (++g_seen_serial >= (1u << 30)) {
        memset(g_seen, 0, sizeof g_seen);
        g_seen_serial = 1;
    }
}

static inline uint32_t FloatBits(float v) {
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The neighbour edge that vertex i of the entry sits on, or null. The edge
// view is taken on first need.
static const InterpEdge *FindEdge(const EdgeRefs *&view, const InterpJunctionPrim &j, uint32_t i, float base) {
    const InterpEdgeIndex &ix = g_interp_edges;
    const InterpXY p = j.previous[i];
    if (!(fabsf(p.x) < 2048.0f && fabsf(p.y) < 2048.0f)) return nullptr;
    const uint32_t key = InterpEdgeKey(j.key_x, j.key_y);
    const InterpEdge *best = nullptr;
    float best_score = kFar, score;
    const auto consider = [&](const EdgePlace &place) {
        const InterpEdge &e = ix.edges[place.edge];
        if (EdgeTakes(e, place, j, i, base, &score) && score < best_score) {
            best_score = score;
            best = &e;
        }
    };
    // The position's candidates, remembered or found.
    const uint32_t px = FloatBits(p.x), py = FloatBits(p.y);
    uint32_t h = (px * 0x9E3779B1u) ^ (py * 0x85EBCA77u) ^ (key * 0xC2B2AE3Du);
    h ^= h >> 15;
    SeenPosition &seen = g_seen[h & (kSeenSlots - 1)];
    if ((seen.tag >> 2) == g_seen_serial && seen.x == px && seen.y == py && seen.key == key) {
        for (uint32_t c = 0, n = seen.tag & 3u; c < n; ++c) consider(seen.places[c]);
        return best;
    }
    EdgePlace places[kSeenPlaces];
    uint32_t count = 0;
    const uint32_t bucket =
        InterpCellBucket(j.key_x, j.key_y, (int32_t)floorf(p.x / kCellSize), (int32_t)floorf(p.y / kCellSize));
    if (ix.buckets[bucket].stamp == ix.stamp) {
        if (!view) view = &CurrentEdgeRefs(base);
        const EdgeRefs &s = *view;
        for (uint32_t first = s.start[bucket], end = s.start[bucket + 1]; first < end; first += kBlock) {
            uint32_t candidates = NearBlock(s, first, p);
            if (end - first < kBlock) candidates &= (1u << (end - first)) - 1u;
            for (; candidates != 0; candidates &= candidates - 1u) {
                EdgePlace place;
                place.edge = s.edge[first + (uint32_t)__builtin_ctz(candidates)];
                const InterpEdge &e = ix.edges[place.edge];
                if (InterpEdgeKey(e.key_x, e.key_y) != key || !PlaceOnEdge(p, e, &place)) continue;
                if (count < kSeenPlaces) places[count] = place;
                count++;
                consider(place);
            }
        }
    }
    if (count <= kSeenPlaces) {
        seen.x = px;
        seen.y = py;
        seen.key = key;
        seen.tag = g_seen_serial << 2 | count;
        memcpy(seen.places, places, count * sizeof places[0]);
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
    const EdgeRefs *view = nullptr;
    ForgetSeenPositions();
    for (uint32_t k = 0; k < count; ++k) {
        const InterpJunctionPrim &j = b.junctions[k];
        const uint32_t n = j.vertex_count <= INTERP_MAX_VERTICES ? j.vertex_count : (uint32_t)INTERP_MAX_VERTICES;
        for (uint32_t i = 0; i < n; ++i) {
            if ((uint64_t)j.first_vertex + i >= INTERP_ARCHIVE_VERTICES) break;
            // The edge first: most vertices sit on none, and their archive
            // entries need not be read.
            const InterpEdge *e = FindEdge(view, j, i, base);
            if (!e) continue;
            PsxVertex &v = b.archive[j.first_vertex + i];
            if (!(v.precise_depth > 0.0f)) continue;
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
