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
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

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
static const float kEndsNear = kEndReach * kEndReach * 0.999f; // of the squared length, for the first tests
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

// The edge index's references bucket by bucket, in chain order, as parallel
// arrays of what the walk's first tests need: the previous segment (start
// and direction) and the widest squared distance times the squared length
// that the tests allow it under the base distance in use (none for a
// segment not longer than a pixel, which takes no vertex), with the edge's
// number. Taken again when the index changed or the base distance is
// another.
static constexpr uint32_t kBlock = 8; // references tested together
static constexpr uint32_t kRefSlots = (uint32_t)INTERP_EDGE_REFS + kBlock; // a last block may read past the end
struct EdgeRefs {
    uint32_t stamp, generation, count, ref_count;
    float base;
    uint32_t start[INTERP_GRID_BUCKETS + 1];
    float ax[kRefSlots], ay[kRefSlots], ex[kRefSlots], ey[kRefSlots], reach2[kRefSlots];
    uint32_t edge[kRefSlots];
};
static EdgeRefs g_edge_refs;

static const EdgeRefs &CurrentEdgeRefs(float base) {
    const InterpEdgeIndex &ix = g_interp_edges;
    EdgeRefs &s = g_edge_refs;
    const uint32_t generation = InterpEdgeGeneration();
    if (s.stamp == ix.stamp && s.generation == generation && s.count == ix.count && s.ref_count == ix.ref_count &&
        s.base == base)
        return s;
    // A bucket's chain holds its references of this filling, newest first:
    // counted by bucket, then placed from the newest down, so that the
    // edges are read in order (an edge's references are consecutive). A
    // bucket stamped with another filling is never read (the walk stops at
    // its stamp), so its references need no test here.
    const uint32_t ref_count = ix.ref_count < INTERP_EDGE_REFS ? ix.ref_count : (uint32_t)INTERP_EDGE_REFS;
    static uint32_t cursor[INTERP_GRID_BUCKETS + 1];
    memset(cursor, 0, sizeof cursor);
    const auto usable = [&](const InterpEdgeIndex::Ref &ref) {
        return ref.edge < ix.count;
    };
    for (uint32_t r = 0; r < ref_count; ++r)
        if (usable(ix.refs[r])) cursor[(ix.refs[r].bucket & (INTERP_GRID_BUCKETS - 1)) + 1]++;
    for (uint32_t b = 0; b < INTERP_GRID_BUCKETS; ++b) {
        cursor[b + 1] += cursor[b];
        s.start[b] = cursor[b];
    }
    float ax = 0.0f, ay = 0.0f, ex = 0.0f, ey = 0.0f, reach2 = -1.0f;
    uint32_t last = UINT32_MAX;
    for (uint32_t r = ref_count; r-- > 0;) {
        const InterpEdgeIndex::Ref &ref = ix.refs[r];
        if (!usable(ref)) continue;
        if (ref.edge != last) {
            last = ref.edge;
            const InterpEdge &e = ix.edges[ref.edge];
            ax = e.previous_a.x;
            ay = e.previous_a.y;
            ex = e.previous_b.x - ax;
            ey = e.previous_b.y - ay;
            const float len2 = ex * ex + ey * ey;
            // The distance allowed is below base + 0.004 x length whichever
            // side is visible (the margin covers rounding); a segment not
            // longer than a pixel takes no vertex.
            const float length = sqrtf(len2), reach = (base + kLengthAllowance * length) * length;
            reach2 = len2 > 1.0f ? reach * reach * 1.001f : -1.0f;
        }
        const uint32_t slot = cursor[ref.bucket & (INTERP_GRID_BUCKETS - 1)]++;
        s.ax[slot] = ax;
        s.ay[slot] = ay;
        s.ex[slot] = ex;
        s.ey[slot] = ey;
        s.reach2[slot] = reach2;
        s.edge[slot] = ref.edge;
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
// roots nor divisions (bit k for first + k): strictly inside the segment's
// span, half a pixel or more from both ends, and no farther from the line
// than the widest distance the full tests allow. The tests against the ends and the distance keep a
// margin for rounding: the full tests decide. References past the bucket's
// end are tested too; the caller drops their bits.
static inline uint32_t NearBlock(const EdgeRefs &s, uint32_t first, InterpXY p) {
    const float *ax = s.ax + first, *ay = s.ay + first, *exs = s.ex + first, *eys = s.ey + first;
    const float *reach2s = s.reach2 + first;
    uint32_t mask = 0;
#if defined(__x86_64__)
    const __m128 pxs = _mm_set1_ps(p.x), pys = _mm_set1_ps(p.y), zero = _mm_setzero_ps();
    const __m128 quarter = _mm_set1_ps(kEndsNear);
    for (uint32_t k = 0; k < kBlock; k += 4) {
        const __m128 ex = _mm_loadu_ps(exs + k), ey = _mm_loadu_ps(eys + k);
        const __m128 len2 = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
        const __m128 px = _mm_sub_ps(pxs, _mm_loadu_ps(ax + k)), py = _mm_sub_ps(pys, _mm_loadu_ps(ay + k));
        const __m128 dot = _mm_add_ps(_mm_mul_ps(px, ex), _mm_mul_ps(py, ey));
        const __m128 cross = _mm_sub_ps(_mm_mul_ps(px, ey), _mm_mul_ps(py, ex));
        const __m128 rest = _mm_sub_ps(len2, dot), ends2 = _mm_mul_ps(quarter, len2);
        __m128 ok = _mm_and_ps(_mm_cmpgt_ps(dot, zero), _mm_cmplt_ps(dot, len2));
        ok = _mm_and_ps(ok, _mm_cmpge_ps(_mm_mul_ps(dot, dot), ends2));
        ok = _mm_and_ps(ok, _mm_cmpge_ps(_mm_mul_ps(rest, rest), ends2));
        ok = _mm_and_ps(ok, _mm_cmple_ps(_mm_mul_ps(cross, cross), _mm_loadu_ps(reach2s + k)));
        mask |= (uint32_t)_mm_movemask_ps(ok) << k;
    }
#else
    for (uint32_t k = 0; k < kBlock; ++k) {
        const float ex = exs[k], ey = eys[k], len2 = ex * ex + ey * ey;
        const float px = p.x - ax[k], py = p.y - ay[k];
        const float dot = px * ex + py * ey, cross = px * ey - py * ex;
        const float rest = len2 - dot, ends2 = kEndsNear * len2;
        const bool ok = dot > 0.0f && dot < len2 && dot * dot >= ends2 &&
                        rest * rest >= ends2 && cross * cross <= reach2s[k];
        mask |= (uint32_t)ok << k;
    }
#endif
    return mask;
}

// Where a position stands against an edge's previous segment (its
// projection), and whether that is strictly inside the segment, half a pixel
// or more from both ends.
struct EdgePlace {
    uint32_t slot; // the reference in the edge view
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

// The candidates of the positions met in one repair (the edges under the
// same offset on which the position is placed, with their projections):
// vertices shared by neighbouring primitives meet the same position again
// and again, and its candidates depend only on the position, the drawing
// offset and the edge view. Keyed by the position's bits; each vertex still
// takes the rest of the tests.
static constexpr uint32_t kSeenSlots = 16384;       // positions remembered per repair (a power of two)
static constexpr uint32_t kSeenLimit = kSeenSlots / 2; // fuller tables stop remembering
static constexpr uint32_t kSeenCandidates = 65536;
struct SeenPosition {
    uint32_t serial; // the repair it belongs to
    uint32_t x, y, key;
    uint32_t first, count; // in `candidates`
};
struct SeenPositions {
    uint32_t serial, used, candidate_count;
    SeenPosition slots[kSeenSlots];
    EdgePlace candidates[kSeenCandidates]; // in chain order
};
static SeenPositions g_seen;

static void ForgetSeenPositions(void) {
    SeenPositions &m = g_seen;
    if (++m.serial == 0) {
        memset(m.slots, 0, sizeof m.slots);
        m.serial = 1;
    }
    m.used = m.candidate_count = 0;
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
        const InterpEdge &e = ix.edges[view->edge[place.slot]];
        if (EdgeTakes(e, place, j, i, base, &score) && score < best_score) {
            best_score = score;
            best = &e;
        }
    };
    // The position's candidates, remembered or found (and remembered while
    // there is room).
    SeenPositions &m = g_seen;
    const uint32_t px = FloatBits(p.x), py = FloatBits(p.y);
    uint32_t h = (px * 0x9E3779B1u) ^ (py * 0x85EBCA77u) ^ (key * 0xC2B2AE3Du);
    h ^= h >> 15;
    SeenPosition *seen = nullptr;
    for (uint32_t probe = 0;; ++probe) {
        SeenPosition &slot = m.slots[(h + probe) & (kSeenSlots - 1)];
        if (slot.serial != m.serial) {
            seen = &slot;
            break;
        }
        if (slot.x == px && slot.y == py && slot.key == key) {
            for (uint32_t c = slot.first, end = slot.first + slot.count; c < end; ++c) consider(m.candidates[c]);
            return best;
        }
    }
    const uint32_t first_candidate = m.candidate_count;
    bool remember = m.used < kSeenLimit;
    const auto keep = [&]() {
        if (remember) {
            *seen = SeenPosition{m.serial, px, py, key, first_candidate, m.candidate_count - first_candidate};
            m.used++;
        } else {
            m.candidate_count = first_candidate;
        }
    };
    const uint32_t bucket =
        InterpCellBucket(j.key_x, j.key_y, (int32_t)floorf(p.x / kCellSize), (int32_t)floorf(p.y / kCellSize));
    if (ix.buckets[bucket].stamp != ix.stamp) {
        keep(); // no candidates
        return nullptr;
    }
    if (!view) view = &CurrentEdgeRefs(base);
    const EdgeRefs &s = *view;
    for (uint32_t first = s.start[bucket], end = s.start[bucket + 1]; first < end; first += kBlock) {
        uint32_t candidates = NearBlock(s, first, p);
        if (end - first < kBlock) candidates &= (1u << (end - first)) - 1u;
        for (; candidates != 0; candidates &= candidates - 1u) {
            EdgePlace place;
            place.slot = first + (uint32_t)__builtin_ctz(candidates);
            const InterpEdge &e = ix.edges[s.edge[place.slot]];
            if (InterpEdgeKey(e.key_x, e.key_y) != key || !PlaceOnEdge(p, e, &place)) continue;
            if (remember) {
                if (m.candidate_count < kSeenCandidates)
                    m.candidates[m.candidate_count++] = place;
                else
                    remember = false;
            }
            consider(place);
        }
    }
    keep();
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
            PsxVertex &v = b.archive[j.first_vertex + i];
            if (!(v.precise_depth > 0.0f)) continue;
            const InterpEdge *e = FindEdge(view, j, i, base);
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
