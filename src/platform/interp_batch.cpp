// Frame interpolation's side of the renderer's batching: every primitive the
// renderer stages is committed to the batch and mirrored into the frame
// vertex archive (the midpoint picture's geometry); while interpolation is
// ready it is found by its identity, paired with its previous-frame self (or
// extrapolated, or classed new or replaced), placed half-way in the archive
// and recorded for the next frame: record, vertex store and drawing order,
// vertex field, edges, junctions and pending entries. One function a step,
// in the order InterpPushPrim takes them. In a file of its own so that only
// programs with the GPU draw batch link it.
#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <emmintrin.h> // x86-64 always has SSE2

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_widescreen.h"

static const uint64_t kFnvBasis = 0xcbf29ce484222325ull;
static const uint64_t kFnvPrime = 0x100000001b3ull;
static const float kUntaggedReach = 32.0f;   // pixels an untagged record may move and pair
static const float kTaggedReach = 1024.0f;   // pixels a tagged record may move and pair
static const float kStoreMotionLimit = 384.0f;
static const float kOffscreen = -2048.0f;
static const float kCoverCell = 8.0f;        // pixels a side of a ghost coverage cell
static const float kCoverWidth = kCoverCell * (float)INTERP_COVER_COLUMNS;  // pixels the coverage grid spans
static const float kCoverHeight = kCoverCell * (float)INTERP_COVER_ROWS;

enum {
    FLAG_ATTRIBUTES = 1, // pair across attribute changes
    FLAG_MIDPOINT_ONLY = 2,
    FLAG_FRAME_ONLY = 4,
    FLAG_NO_VISIBLE_PREDECESSOR = 8,
};

// --- switches --------------------------------------------------------------------

static int32_t g_debug_level = -1;
static int32_t g_size_culled = -1;

static int32_t DebugLevel(void) {
    if (g_debug_level < 0) {
        const char *text = getenv("NUBO_INTERP_DEBUG");
        g_debug_level = text ? atoi(text) : 0;
        if (g_debug_level < 0) g_debug_level = 0;
    }
    return g_debug_level;
}

static bool SizeCulledOn(void) {
    if (g_size_culled < 0) g_size_culled = InterpSwitchText(getenv("NUBO_INTERP_SIZE_CULLED")) ? 1 : 0;
    return g_size_culled == 1;
}

void InterpBatchRereadSwitchesForTest(void) {
    g_debug_level = -1;
    g_size_culled = -1;
}

// --- the batch side's answers ---------------------------------------------------------

int32_t InterpRecordingFrame(void) { return InterpReady() ? 1 : 0; }

void InterpPendingCounts(uint32_t *vertices, uint32_t *indices) {
    *vertices = g_interp.committed;
    *indices = g_interp.committed_indices;
}

uint32_t InterpClutLoads(void) { return g_interp.clut_loads; }
void InterpAddClutLoad(void) { g_interp.clut_loads++; }

// Entries of the open batch (first vertex at or past the committed mark) go
// with it.
void InterpTrimPendingLists(void) {
    InterpBatchSide &b = g_interp_batch;
    uint32_t keep = 0;
    for (uint32_t i = 0; i < b.pending_count; ++i)
        if (b.pending[i].first_vertex < g_interp.committed) b.pending[keep++] = b.pending[i];
    b.pending_count = keep;
    keep = 0;
    for (uint32_t i = 0; i < b.junction_count; ++i)
        if (b.junctions[i].first_vertex < g_interp.committed) b.junctions[keep++] = b.junctions[i];
    b.junction_count = keep;
    InterpTrimLines(g_interp.committed);
}

// --- helpers ----------------------------------------------------------------------------

// Copies of a primitive's few values go a value at a time, as loops of
// assignments (the module's build keeps them loops: frame_interp_impl.cmake).

static void SetOffscreen(PsxVertex *v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        v[i].x = v[i].y = (int16_t)kOffscreen;
        v[i].precise_x = v[i].precise_y = kOffscreen;
        v[i].precise_depth = -1.0f;
    }
}

static void SetColour(PsxVertex *v, uint32_t n, uint8_t r, uint8_t g, uint8_t b) {
    for (uint32_t i = 0; i < n; ++i) {
        v[i].r = r;
        v[i].g = g;
        v[i].b = b;
    }
}

// Inside the open range -1023..1022 (a finite number).
static bool InRange(float v) { return v > -1023.0f && v < 1022.0f; }

static bool Within(const InterpPoint *p, const InterpPoint *q, uint32_t n, float reach) {
    for (uint32_t i = 0; i < n; ++i)
        if (!(fabsf(p[i].x - q[i].x) <= reach && fabsf(p[i].y - q[i].y) <= reach)) return false;
    return true;
}

static bool SamePositions(const InterpPoint *p, const InterpPoint *q, uint32_t n) {
    return memcmp(p, q, n * sizeof(InterpPoint)) == 0;
}

// --- the drawing view ---------------------------------------------------------------------

// The drawing view (offset, squeeze, centre, clip) as pending entries and the
// depth rasters carry it.
static void ComputeView(InterpDepthView *view) {
    SqueezeParams sq = {};
    FillSqueezeParams(&sq);
    *view = InterpDepthView{sq.offset_x,        sq.offset_y,        sq.squeeze,         sq.centre,
                            (float)sq.area[0], (float)sq.area[1], (float)sq.area[2], (float)sq.area[3]};
}

// The last view computed with widescreen off and what it was computed from:
// with widescreen off no area is squeezed (squeeze 1, centre 0, whatever the
// rooms and the display), and the rest of the view is the drawing offset,
// the drawing area and the picture's origin. With widescreen on the view is
// computed every time.
struct ViewCache {
    bool valid;
    int32_t key[8]; // area left, top, right, bottom; offset x, y; origin x, y
    InterpDepthView view;
};
static ViewCache g_view_cache;

// The drawing view of the current state: the kept one while widescreen is
// off and nothing it is computed from has changed, else computed (into
// scratch when widescreen is on).
static const InterpDepthView *CurrentView(InterpDepthView *scratch) {
    if (Nubo_VideoGetWidescreen()) {
        ComputeView(scratch);
        return scratch;
    }
    const DrawState &d = g_draw;
    // The picture's origin as InterpRegionOrigin gives it.
    const InterpSavedRegion &origin = g_interp.saved_region[g_interp.frame_number & 1];
    const int32_t key[8] = {d.area_left, d.area_top, d.area_right, d.area_bottom,
                            d.offset_x,  d.offset_y, origin.x,     origin.row};
    ViewCache &cache = g_view_cache;
    if (cache.valid && memcmp(key, cache.key, sizeof key) == 0) return &cache.view;
    memcpy(cache.key, key, sizeof key);
    ComputeView(&cache.view);
    cache.valid = true;
    return &cache.view;
}

// --- the call -------------------------------------------------------------------------------

// What one call found and decided.
struct Call {
    uint32_t n, ni;
    uint32_t first;          // batch index of the first vertex
    uint32_t archive_first;  // its archive index
    PsxVertex *staged;       // batch (real frame) copies
    PsxVertex *mirror;       // archive copies (null when the archive is full)
    PsxVertex *spare;        // the fast commit's copy at the store's next place (null: none)
    InterpDrawArea area;
    InterpPoint p[INTERP_MAX_VERTICES]; // P: positions
    float d[INTERP_MAX_VERTICES];       // D: depths, 0 unknown
    uint64_t hash;           // H: attribute hash
    int32_t slot;            // record, -1 untracked
    int32_t flags;           // f
    bool tagged;
    bool staged_inside;      // every staged vertex lies inside -1023..1022
    const char *label;       // the call's class, for the probe
    uint32_t culled;         // triangles the renderer cut for the size limits (bit 0 first, bit 1 second)
    bool local_ok;           // the index list is the primitive's own (local holds it)
    uint8_t local[INTERP_MAX_VERTICES];
};

// --- commit ---------------------------------------------------------------------------------

// An archive copy keeps its precise depth only where the precise positions
// are in use and the vertex is marked with a positive one.
static bool KeepsPreciseDepth(const PsxVertex &v, bool precise_positions) {
    return precise_positions && (v.page_attr & PAGE_ATTR_PRECISE) && v.precise_depth > 0.0f;
}

// The depths into the depth archive while the batch index stays below its
// limit.
static void ArchiveDepths(const Call &c) {
    for (uint32_t i = 0; i < c.n; ++i)
        if (c.first + i < INTERP_DEPTH_ARCHIVE_LIMIT)
            g_interp_batch.depth[c.archive_first + i] = g_batch.depth_mirror[c.first + i];
}

// Commit steps 1 and 2: the staged vertices into the archive, each archive
// copy's precise depth -1 (none) unless it keeps it; their depths into the
// depth archive.
static void ArchiveStaged(const Call &c, bool precise_positions) {
    for (uint32_t i = 0; i < c.n; ++i) {
        PsxVertex &v = c.mirror[i];
        v = c.staged[i];
        if (!KeepsPreciseDepth(v, precise_positions)) v.precise_depth = -1.0f;
    }
    ArchiveDepths(c);
}

// The same in 16-byte blocks, each read once; with a spare place the
// vertices also go there unchanged (the place the vertex store would give
// them: StoreForGhosts then takes them by counting them, and otherwise the
// place lies past the store's count, written over later or never read).
static void ArchiveStagedFast(const Call &c, bool precise_positions) {
    static_assert(sizeof(PsxVertex) % 16 == 0 && offsetof(PsxVertex, precise_depth) % 16 == 0,
                  "the precise depth is the first word of a 16-byte block");
    const size_t depth_block = offsetof(PsxVertex, precise_depth);
    const __m128 none = _mm_set_ss(-1.0f);
    for (uint32_t i = 0; i < c.n; ++i) {
        const char *from = reinterpret_cast<const char *>(&c.staged[i]);
        char *to = reinterpret_cast<char *>(&c.mirror[i]);
        char *spare = c.spare ? reinterpret_cast<char *>(&c.spare[i]) : nullptr;
        const bool keep = KeepsPreciseDepth(c.staged[i], precise_positions);
#pragma GCC unroll 16
        for (size_t k = 0; k < sizeof(PsxVertex); k += 16) {
            const __m128 block = _mm_loadu_ps(reinterpret_cast<const float *>(from + k));
            if (spare) _mm_storeu_ps(reinterpret_cast<float *>(spare + k), block);
            _mm_storeu_ps(reinterpret_cast<float *>(to + k), k != depth_block || keep ? block : _mm_move_ss(block, none));
        }
    }
    ArchiveDepths(c);
}

// The store's next place of this frame's parity when a primitive of 3 to 6
// vertices fits there (the fast commit copies it there too), else null.
static PsxVertex *SparePlace(uint32_t n) {
    const uint32_t parity = g_interp.frame_number & 1, stored = g_interp.store_count[parity];
    if (!g_interp.effective || n < 3 || n > 6 || stored + n > INTERP_STORE_VERTICES) return nullptr;
    return &g_interp_batch.store[parity][stored];
}

// Asks for the lines that the next primitives' copies will write, about
// four primitives past next (copies run front to back through the archive
// and the store, memory no copy of this frame has touched yet): they then
// find their lines on the way in. A hint: nothing changes, and a place past
// the end of an array is only an address given to the cache.
static void PrefetchForCopies(const PsxVertex *next) {
    static const uintptr_t kAhead = 2048; // bytes: about four primitives' copies
    const uintptr_t at = (uintptr_t)next + kAhead;
#pragma GCC unroll 16
    for (uintptr_t k = 0; k < 4 * sizeof(PsxVertex); k += 64) __builtin_prefetch(reinterpret_cast<const void *>(at + k), 1);
}

// The local index list of the primitive: false when it has more than 6
// entries or one names a vertex outside it.
static bool LocalIndices(uint32_t first, uint32_t n, uint32_t ni, uint8_t out[INTERP_MAX_VERTICES]) {
    if (ni > INTERP_MAX_VERTICES) return false;
    const uint32_t *list = &g_batch.indices[g_batch.index_cursor];
    bool own = true;
    for (uint32_t k = 0; k < ni; ++k) {
        // An index below first wraps far past n.
        const uint32_t local = list[k] - first;
        own = own && local < n;
        out[k] = (uint8_t)local;
    }
    return own;
}

// --- identity -------------------------------------------------------------------------------

// The last identity key looked up, and the largest distance to the next one
// taken as the queue's step.
static uint64_t g_last_key;
static const uint64_t kQueueStepLimit = 256;

// The record an identity key leads to, or -1; the flags of its entry.
static int32_t Identity(uint64_t key, int32_t *flags) {
    *flags = 0;
    const InterpAddrEntry *e = InterpIdentityEntry(key);
    if (!e || !InterpEntryLive(e->slot, e->serial)) return -1;
    // The rest of the record is read soon: its lines come in together.
    InterpPrefetchRecord(e->slot);
    if (g_interp_pairs[e->slot].tagged) *flags = e->flags;
    return (int32_t)e->slot;
}

// --- features ---------------------------------------------------------------------------------

// H: FNV-1a over the eight bytes from u on (u, v, clut and page words, low
// byte first) of each textured vertex.
static uint64_t AttributeHash(const PsxVertex *v, uint32_t n) {
    static_assert(offsetof(PsxVertex, v) == offsetof(PsxVertex, u) + 2 &&
                      offsetof(PsxVertex, clut) == offsetof(PsxVertex, u) + 4 &&
                      offsetof(PsxVertex, page_attr) == offsetof(PsxVertex, u) + 6,
                  "u, v, clut and page words follow each other");
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's low byte comes first");
    uint64_t h = kFnvBasis;
    for (uint32_t i = 0; i < n; ++i) {
        if (v[i].page_attr & PAGE_ATTR_UNTEXTURED) continue;
        const uint8_t *b = reinterpret_cast<const uint8_t *>(&v[i].u);
        for (uint32_t k = 0; k < 8; ++k) {
            h ^= b[k];
            h *= kFnvPrime;
        }
    }
    return h;
}

// P, D and the range of the staged vertices. With the precise positions in
// use a marked vertex takes its precise position when its depth is positive
// and all three are finite; every other vertex its staged position, a
// marked one half a pixel in at scale 1 (half is 0 otherwise).
static void Features(Call &c, bool precise_positions, float half) {
    const float *staged_depth = &g_batch.depth_mirror[c.first];
    bool inside = true;
    for (uint32_t i = 0; i < c.n; ++i) {
        const PsxVertex &v = c.staged[i];
        const bool marked = (v.page_attr & PAGE_ATTR_PRECISE) != 0;
        if (precise_positions && marked && v.precise_depth > 0.0f && isfinite(v.precise_x) &&
            isfinite(v.precise_y) && isfinite(v.precise_depth)) {
            c.p[i] = InterpPoint{v.precise_x, v.precise_y, v.precise_depth};
        } else {
            const float offset = marked ? half : 0.0f;
            c.p[i] = InterpPoint{(float)v.x + offset, (float)v.y + offset, 1.0f};
        }
        inside = inside && v.x >= -1023 && v.x <= 1022 && v.y >= -1023 && v.y <= 1022;
        // Positive and finite, else unknown (0).
        const float depth = staged_depth[i];
        c.d[i] = depth > 0.0f && depth < INFINITY ? depth : 0.0f;
    }
    c.staged_inside = inside;
    c.hash = AttributeHash(c.staged, c.n);
}

// --- pairing ----------------------------------------------------------------------------------

enum Outcome { OUT_PAIR, OUT_EXTRAPOLATED, OUT_CAMERA, OUT_UNPAIRED, OUT_HIDDEN, OUT_NEW, OUT_REPLACED };

// The class names the probe prints.
static const char *ClassName(Outcome out, bool tagged) {
    switch (out) {
    case OUT_PAIR: return tagged ? "paired" : "untagged-pair";
    case OUT_EXTRAPOLATED: return "extrapolated";
    case OUT_CAMERA: return "camera";
    case OUT_HIDDEN: return "hidden";
    default: return "unpaired";
    }
}

// A record drawn in the previous frame.
static bool DrawnLastFrame(const InterpRecord &r) {
    return r.last_frame != 0 && (uint64_t)r.last_frame + 1 == g_interp.frame_number;
}

// A tagged primitive drawn again at its place in this frame.
static bool Duplicate(const Call &c, const InterpRecord &r) {
    return c.tagged && r.last_frame == g_interp.frame_number && c.n == r.vertex_count &&
           SamePositions(c.p, r.position, c.n);
}

// A duplicate takes the first draw's placement; the probe names it by that.
static void RepeatFirstDraw(Call &c, const InterpRecord &r, uint32_t f) {
    if (c.mirror) {
        if (f & FLAG_FRAME_ONLY) {
            SetOffscreen(c.mirror, c.n);
        } else if (r.midpoint_valid) {
            for (uint32_t i = 0; i < c.n; ++i) {
                c.mirror[i].precise_x = r.midpoint[i].x;
                c.mirror[i].precise_y = r.midpoint[i].y;
                c.mirror[i].precise_depth = r.midpoint[i].w;
            }
        }
    }
    if (f & FLAG_MIDPOINT_ONLY) SetOffscreen(c.staged, c.n);
    c.label = r.midpoint_valid ? "paired" : (f & FLAG_MIDPOINT_ONLY) ? "hidden" : "unpaired";
}

// Pairing of an untagged record.
static Outcome PairUntagged(const Call &c, const InterpRecord &r) {
    const bool last_frame = DrawnLastFrame(r);
    if (last_frame && c.n == r.vertex_count && r.attribute_hash == c.hash && Within(c.p, r.position, c.n, kUntaggedReach))
        return OUT_PAIR;
    return last_frame ? OUT_UNPAIRED : OUT_NEW;
}

// Triangles that split the primitive: one for 3 vertices, two for 4 or 6.
static int32_t Triangles(uint32_t n, int32_t tri[2][3]) {
    static const int32_t kSecondQuad[3] = {2, 1, 3}, kSecondSix[3] = {3, 4, 5};
    tri[0][0] = 0;
    tri[0][1] = 1;
    tri[0][2] = 2;
    if (n != 4 && n != 6) return 1;
    memcpy(tri[1], n == 4 ? kSecondQuad : kSecondSix, sizeof tri[1]);
    return 2;
}

// Coverage test: a quarter or more of the sample points of the primitive's
// triangles lie on cells that this frame's ghosts cover.
static bool CoveredByGhosts(const InterpPoint *p, uint32_t n, const InterpDrawArea &area) {
    static const float kWeights[4][3] = {
        {1.0f / 3, 1.0f / 3, 1.0f / 3}, {0.6f, 0.2f, 0.2f}, {0.2f, 0.6f, 0.2f}, {0.2f, 0.2f, 0.6f}};
    uint16_t mark = (uint16_t)(g_interp.frame_number & 0xFFFF);
    if (mark == 0) mark = 1;
    int32_t tri[2][3];
    const int32_t triangles = Triangles(n, tri);
    const float offset_x = (float)area.offset_x, offset_y = (float)area.offset_y;
    const float left = (float)area.left, top = (float)area.top;
    int32_t hits = 0;
    for (int32_t t = 0; t < triangles; ++t)
        for (const float *w : kWeights) {
            const InterpPoint &a = p[tri[t][0]], &b = p[tri[t][1]], &c = p[tri[t][2]];
            const float x = w[0] * a.x + w[1] * b.x + w[2] * c.x + offset_x - left;
            const float y = w[0] * a.y + w[1] * b.y + w[2] * c.y + offset_y - top;
            if (!(x >= 0.0f && y >= 0.0f && x < kCoverWidth && y < kCoverHeight)) continue;
            if (g_interp_coverage[(int32_t)(y / kCoverCell)][(int32_t)(x / kCoverCell)] == mark) hits++;
        }
    return hits * 4 >= 12 * triangles;
}

// Pairing of a tagged record; t is the extrapolation factor.
static Outcome PairTagged(const Call &c, const InterpRecord &r, float *t) {
    const uint32_t f = (uint32_t)c.flags;
    if (DrawnLastFrame(r)) {
        const bool same_attributes = c.n == r.vertex_count && ((f & FLAG_ATTRIBUTES) || r.attribute_hash == c.hash);
        bool candidate = same_attributes;
        if (f & FLAG_MIDPOINT_ONLY) candidate = candidate && !r.hidden && !(f & FLAG_NO_VISIBLE_PREDECESSOR);
        const bool outside = !c.staged_inside;
        if (outside || (f & FLAG_MIDPOINT_ONLY)) g_interp.candidates++;
        const bool measured = r.motion_frame == r.last_frame && r.motion_frame != 0;
        if (candidate && Within(c.p, r.position, c.n, kTaggedReach)) return OUT_PAIR;
        if (!r.hidden && same_attributes && ((f & FLAG_MIDPOINT_ONLY) || (outside && measured))) {
            *t = measured ? 0.5f : 0.0f;
            return OUT_EXTRAPOLATED;
        }
        return (f & FLAG_MIDPOINT_ONLY) ? OUT_HIDDEN : OUT_UNPAIRED;
    }
    // Not drawn in the previous frame (new, after a gap, or a changed second
    // draw): never pairs; the coverage test decides whether a ghost takes
    // its place in the midpoint.
    if (!(f & FLAG_FRAME_ONLY) && InterpGhostsOn() && (c.n == 3 || c.n == 4 || c.n == 6) &&
        CoveredByGhosts(c.p, c.n, c.area))
        return OUT_REPLACED;
    return OUT_NEW;
}

// --- class and statistics ---------------------------------------------------------------------

static void Count(int32_t group, const Call &c) {
    g_interp.stats.count[group]++;
    if (c.n == 3 || c.n == 4 || c.n == 6) g_interp.stats.area[group] += InterpClippedAreaOf(c.area, c.p, (int32_t)c.n);
}

// Every tracked primitive in one statistics group; a pair in the frame's
// pair count too.
static void CountClass(const Call &c, Outcome out, bool last_frame) {
    const uint32_t f = (uint32_t)c.flags;
    if (out == OUT_REPLACED)
        Count(INTERP_CLASS_REPLACED, c);
    else if (f & FLAG_FRAME_ONLY)
        Count(INTERP_CLASS_FRAMEONLY, c);
    else if (out == OUT_PAIR || out == OUT_EXTRAPOLATED || out == OUT_CAMERA)
        Count(INTERP_CLASS_PAIRED, c);
    else if (f & FLAG_MIDPOINT_ONLY)
        Count(INTERP_CLASS_MIDONLY, c);
    else
        Count(last_frame ? INTERP_CLASS_MISMATCH : INTERP_CLASS_NEW, c);
    if (out == OUT_PAIR) g_interp.pairs++;
}

// --- midpoint placement -----------------------------------------------------------------------

// Vertex i's midpoint position M: into m, the record and the archive copy's
// precise position (when there is an archive copy).
static void KeepMidpoint(InterpRecord &r, PsxVertex *mirror, InterpPoint *m, uint32_t i, InterpPoint at) {
    m[i] = at;
    r.midpoint[i] = at;
    if (mirror) {
        mirror[i].precise_x = at.x;
        mirror[i].precise_y = at.y;
        mirror[i].precise_depth = at.w;
    }
}

// The depth archive entry of vertex i, when the archive keeps it.
static void ArchiveDepth(const Call &c, uint32_t i, float depth) {
    if (c.mirror && c.first + i < INTERP_DEPTH_ARCHIVE_LIMIT) g_interp_batch.depth[c.archive_first + i] = depth;
}

// Placement of a pair: each vertex between its two positions by their depths
// where both are known and all four coordinates in range, else half-way.
static void PlacePair(const Call &c, InterpRecord &r, const InterpPoint *q, const float *e, InterpPoint *m) {
    for (uint32_t i = 0; i < c.n; ++i) {
        const InterpPoint &p = c.p[i], &o = q[i];
        const float di = c.d[i], ei = e[i];
        InterpPoint at;
        if (di > 0.0f && ei > 0.0f && InRange(p.x) && InRange(p.y) && InRange(o.x) && InRange(o.y)) {
            const float a = di / (di + ei);
            at.x = a * p.x + (1.0f - a) * o.x;
            at.y = a * p.y + (1.0f - a) * o.y;
            at.w = p.w <= 1.0f || o.w <= 1.0f ? 2.0f / (1.0f / p.w + 1.0f / o.w) : (ei + di) * 0.5f;
        } else {
            at.x = (p.x + o.x) * 0.5f;
            at.y = (p.y + o.y) * 0.5f;
            at.w = 2.0f / (1.0f / o.w + 1.0f / p.w);
        }
        ArchiveDepth(c, i, di > 0.0f && ei > 0.0f ? (ei + di) * 0.5f : ei > 0.0f ? ei : di);
        KeepMidpoint(r, c.mirror, m, i, at);
    }
    r.midpoint_valid = 1;
}

// Placement by extrapolation: the previous positions moved by t of the
// measured motion, with the previous depths.
static void PlaceExtrapolated(const Call &c, InterpRecord &r, const InterpPoint *q, const float *e, float t,
                              InterpPoint *m) {
    for (uint32_t i = 0; i < c.n; ++i) {
        ArchiveDepth(c, i, e[i]);
        KeepMidpoint(r, c.mirror, m, i, InterpPoint{q[i].x + t * r.motion[i].dx, q[i].y + t * r.motion[i].dy, q[i].w});
    }
    r.midpoint_valid = 1;
}

// Placement on the camera layer: the positions moved by half the camera's
// shift.
static void PlaceCamera(const Call &c, InterpRecord &r, InterpPoint *m) {
    for (uint32_t i = 0; i < c.n; ++i)
        KeepMidpoint(r, c.mirror, m, i,
                     InterpPoint{c.p[i].x + g_interp.shift_half_x, c.p[i].y + g_interp.shift_half_y, c.p[i].w});
    r.midpoint_valid = 1;
}

// Midpoint placement by the outcome, then the copies hidden by the flags.
static void PlaceMidpoint(const Call &c, InterpRecord &r, Outcome out, float t, const InterpPoint *q,
                          const float *e, InterpPoint *m) {
    const uint32_t f = (uint32_t)c.flags;
    if (out == OUT_PAIR)
        PlacePair(c, r, q, e, m);
    else if (out == OUT_EXTRAPOLATED)
        PlaceExtrapolated(c, r, q, e, t, m);
    else if (out == OUT_CAMERA)
        PlaceCamera(c, r, m);
    else
        r.midpoint_valid = 0;
    if (c.mirror && ((f & FLAG_FRAME_ONLY) || out == OUT_REPLACED)) SetOffscreen(c.mirror, c.n);
    if (f & FLAG_MIDPOINT_ONLY) SetOffscreen(c.staged, c.n);
    if ((out == OUT_EXTRAPOLATED || out == OUT_CAMERA) && !(f & FLAG_FRAME_ONLY)) g_interp.motion_placed++;
    // Debug colours of the tracked primitives that did not pair.
    if (DebugLevel() >= 1 && c.mirror && out != OUT_PAIR && out != OUT_EXTRAPOLATED)
        SetColour(c.mirror, c.n, 255, 0, 255);
}

// --- vertex field and edges -------------------------------------------------------------------

// Vertex field, edges and the junction entry of a pair placed half-way.
static void RecordFieldAndEdges(const Call &c, const InterpPoint *q, const float *e, const InterpPoint *m) {
    const int32_t kx = c.area.offset_x, ky = c.area.offset_y;
    uint32_t previous_numbers[INTERP_MAX_VERTICES], current_numbers[INTERP_MAX_VERTICES];
    InterpFieldInsertPair(c.n, q, e, c.p, c.d, kx, ky, m, previous_numbers, current_numbers);
    if (c.n != 3 && c.n != 6) return;
    const int32_t visible = (c.flags & FLAG_MIDPOINT_ONLY) ? 0 : 1;
    for (uint32_t t = 0; t < c.n; t += 3)
        InterpEdgeInsertTriangle(q + t, c.p + t, m + t, e + t, (uint32_t)c.slot, kx, ky, visible);
    InterpBatchSide &b = g_interp_batch;
    if (b.junction_count >= INTERP_JUNCTION_ENTRIES) {
        InterpEvict(INTERP_TABLE_JUNCTIONS);
        return;
    }
    InterpJunctionPrim &j = b.junctions[b.junction_count++];
    memset(&j, 0, sizeof j);
    j.record = (uint32_t)c.slot;
    j.first_vertex = c.archive_first;
    j.vertex_count = (uint8_t)c.n;
    j.key_x = (int16_t)kx;
    j.key_y = (int16_t)ky;
    j.visible = (uint8_t)visible;
    for (uint32_t i = 0; i < c.n; ++i) {
        j.field[i][0] = previous_numbers[i];
        j.field[i][1] = current_numbers[i];
        j.previous[i] = InterpXY{q[i].x, q[i].y};
        j.current[i] = InterpXY{c.p[i].x, c.p[i].y};
        j.depth[i] = c.d[i];
    }
}

// --- pending entries --------------------------------------------------------------------------

bool InterpPendingAppend(int32_t kind, uint32_t slot, uint32_t first_vertex, uint32_t n, const InterpPoint *positions,
                         const float *depths, const uint8_t *indices, uint32_t index_count, int32_t key_x,
                         int32_t key_y) {
    InterpBatchSide &b = g_interp_batch;
    if (b.pending_count >= INTERP_PENDING_ENTRIES) {
        InterpEvict(INTERP_TABLE_PENDING);
        return false;
    }
    InterpPendingPrim &e = b.pending[b.pending_count++];
    memset(&e, 0, sizeof e);
    e.record = slot;
    e.first_vertex = first_vertex;
    e.kind = (uint8_t)kind;
    e.vertex_count = (uint8_t)n;
    e.index_count = (uint8_t)index_count;
    for (uint32_t k = 0; k < index_count; ++k) e.indices[k] = indices[k];
    e.key_x = (int16_t)key_x;
    e.key_y = (int16_t)key_y;
    for (uint32_t i = 0; i < n; ++i) {
        e.position[i] = InterpXY{positions[i].x, positions[i].y};
        e.depth[i] = depths[i];
    }
    InterpDepthView scratch;
    static_assert(sizeof e.squeeze == sizeof scratch && offsetof(InterpDepthView, clip_bottom) == 28,
                  "the entry keeps the view's eight words in their order");
    memcpy(e.squeeze, CurrentView(&scratch), sizeof e.squeeze);
    return true;
}

static bool AllInRange(const InterpPoint *p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (!InRange(p[i].x) || !InRange(p[i].y)) return false;
    return true;
}

// Pending entries: kind 1 with P and D for a tagged primitive drawn anew and
// shown in both pictures, kind 0 with Q and e for an extrapolated one shown
// in the midpoint; positions all in range and the index list its own.
// Answers whether an entry was made.
static bool AppendPendingEntry(const Call &c, Outcome out, bool last_frame, const InterpPoint *q, const float *e) {
    const uint32_t f = (uint32_t)c.flags;
    if (c.tagged && !last_frame && out == OUT_NEW && !(f & (FLAG_MIDPOINT_ONLY | FLAG_FRAME_ONLY))) {
        if (AllInRange(c.p, c.n) && c.local_ok)
            return InterpPendingAppend(1, (uint32_t)c.slot, c.archive_first, c.n, c.p, c.d, c.local, c.ni,
                                       c.area.offset_x, c.area.offset_y);
    } else if (out == OUT_EXTRAPOLATED && !(f & FLAG_FRAME_ONLY)) {
        if (AllInRange(q, c.n) && c.local_ok)
            return InterpPendingAppend(0, (uint32_t)c.slot, c.archive_first, c.n, q, e, c.local, c.ni,
                                       c.area.offset_x, c.area.offset_y);
    }
    return false;
}

// --- record update ----------------------------------------------------------------------------

// With NUBO_INTERP_SIZE_CULLED on, a primitive of 3 or 6 vertices that the
// renderer cut for the console's size limits (and that is not drawn in the
// real frame only) keeps a motion only when every one of its triangles was
// drawable in both frames: not cut now, and its previous positions spanning
// less than 1024 in x and 512 in y. With the switch off the cut marks change
// nothing.
static bool MotionMeasurable(const Call &c, const InterpPoint *q) {
    if (!SizeCulledOn() || (c.n != 3 && c.n != 6) || (c.flags & FLAG_FRAME_ONLY) || (c.culled & 3) == 0) return true;
    for (uint32_t t = 0; t < c.n / 3; ++t) {
        if (c.culled & (1u << t)) return false;
        float x0 = q[t * 3].x, x1 = x0, y0 = q[t * 3].y, y1 = y0;
        for (uint32_t k = 1; k < 3; ++k) {
            x0 = fminf(x0, q[t * 3 + k].x);
            x1 = fmaxf(x1, q[t * 3 + k].x);
            y0 = fminf(y0, q[t * 3 + k].y);
            y1 = fmaxf(y1, q[t * 3 + k].y);
        }
        if (!(x1 - x0 < 1024.0f && y1 - y0 < 512.0f)) return false;
    }
    return true;
}

// Record update: the motion of a pair shown in the real frame, then this
// frame's positions, depths and attributes (after the last use of the
// previous ones).
static void UpdateRecord(const Call &c, InterpRecord &r, Outcome out) {
    const uint32_t cur = g_interp.frame_number, f = (uint32_t)c.flags;
    if (out == OUT_PAIR && !(f & FLAG_MIDPOINT_ONLY) && MotionMeasurable(c, r.position)) {
        for (uint32_t i = 0; i < c.n; ++i)
            r.motion[i] = InterpMotion{c.p[i].x - r.position[i].x, c.p[i].y - r.position[i].y};
        r.motion_frame = cur;
    } else {
        r.motion_frame = 0;
    }
    for (uint32_t i = 0; i < c.n; ++i) {
        r.position[i] = c.p[i];
        r.depth[i] = c.d[i];
    }
    r.last_frame = cur;
    r.vertex_count = c.n;
    r.attribute_hash = c.hash;
    r.hidden = (f & FLAG_MIDPOINT_ONLY) ? 1 : 0;
}

// --- vertex store and drawing order -----------------------------------------------------------

// A copy of the primitive's real-frame vertices in the store of this
// frame's parity and its slot in the drawing order, for ghosts.
static void StoreForGhosts(const Call &c, InterpRecord &r) {
    const uint32_t cur = g_interp.frame_number;
    if (c.n < 3 || c.n > 6 || c.ni < 3 || c.ni > 6) return;
    if (c.staged[0].a != 255 || c.staged[0].exact[3] != 0) return;
    if (!c.staged_inside) return;
    if (r.motion_frame == cur)
        for (uint32_t i = 0; i < c.n; ++i)
            if (fabsf(r.motion[i].dx) > kStoreMotionLimit || fabsf(r.motion[i].dy) > kStoreMotionLimit) return;
    if (!c.local_ok) return;
    const uint32_t parity = cur & 1;
    if (g_interp.store_count[parity] + c.n > INTERP_STORE_VERTICES) {
        InterpEvict(INTERP_TABLE_STORE);
        return;
    }
    if (g_interp.order_count[parity] >= INTERP_ORDER_ENTRIES) {
        InterpEvict(INTERP_TABLE_ORDER);
        return;
    }
    InterpBatchSide &b = g_interp_batch;
    PsxVertex *place = &b.store[parity][g_interp.store_count[parity]];
    // The fast commit's spare copy is already there (the staged vertices
    // have not changed since).
    if (c.spare != place)
        for (uint32_t i = 0; i < c.n; ++i) place[i] = c.staged[i];
    r.store_first = g_interp.store_count[parity];
    r.store_vertices = (uint8_t)c.n;
    r.store_indices = (uint8_t)c.ni;
    for (uint32_t k = 0; k < c.ni; ++k) r.store_index_list[k] = c.local[k];
    r.area_origin_x = (int16_t)(c.area.offset_x - c.area.left);
    r.area_origin_y = (int16_t)(c.area.offset_y - c.area.top);
    r.area_width = (int16_t)(c.area.right - c.area.left);
    r.area_height = (int16_t)(c.area.bottom - c.area.top);
    r.store_frame = cur;
    g_interp.store_count[parity] += c.n;
    b.order[parity][g_interp.order_count[parity]++] = (uint32_t)c.slot;
}

// --- one tracked primitive --------------------------------------------------------------------

// Decides, places and records one tracked primitive; answers whether a
// pending entry was made for it.
static bool Track(Call &c) {
    const uint32_t cur = g_interp.frame_number;
    InterpRecord &r = g_interp_pairs[c.slot];
    const uint32_t f = (uint32_t)c.flags;
    const bool last_frame = DrawnLastFrame(r);
    // A likely pair's field buckets come in while it is classed and placed.
    if (last_frame && c.n == r.vertex_count)
        InterpFieldPrefetchPair(c.n, r.position, c.p, c.area.offset_x, c.area.offset_y);
    g_interp.tracked_primitives++;
    // Ghost trigger: ghosts that followed this primitive in the previous
    // frame follow it again (duplicates too).
    if (r.tagged && r.chain_frame == cur && r.ghost_chain != 0) g_interp.ghost_chain_next = (uint32_t)c.slot + 1;

    if (Duplicate(c, r)) {
        RepeatFirstDraw(c, r, f);
        return false;
    }
    float t = 0.0f;
    Outcome out = c.tagged ? PairTagged(c, r, &t) : PairUntagged(c, r);
    if (r.camera_layer && g_interp.shift_active && out != OUT_REPLACED) out = OUT_CAMERA;
    c.label = ClassName(out, c.tagged);
    CountClass(c, out, last_frame);

    // Q and e: the previous frame's positions and depths, which the record
    // keeps until its update below.
    const InterpPoint *q = r.position;
    const float *e = r.depth;
    InterpPoint m[INTERP_MAX_VERTICES];
    PlaceMidpoint(c, r, out, t, q, e, m);
    if (out == OUT_PAIR && !(f & FLAG_FRAME_ONLY)) RecordFieldAndEdges(c, q, e, m);
    const bool pending = AppendPendingEntry(c, out, last_frame, q, e);
    UpdateRecord(c, r, out);
    if (r.tagged && !(f & FLAG_MIDPOINT_ONLY) && InterpGhostsOn() && r.store_frame != cur) StoreForGhosts(c, r);
    return pending;
}

static void LogProbe(const Call &c) {
    InterpProbeLog(g_current_packet, c.staged, c.mirror, c.n, c.label, c.slot < 0 ? 0 : g_interp_pairs[c.slot].tag, 0,
                   &g_batch.depth_mirror[c.first]);
}

// Ghost trigger at the end of the call: the chain due before the frame's
// first tracked primitive, then the one due after this primitive.
static void DrawDueGhosts(void) {
    if (g_interp.ghost_chain_first) {
        const uint32_t first = g_interp.ghost_chain_first;
        g_interp.ghost_chain_first = 0;
        InterpDrawGhosts(first);
    }
    if (g_interp.ghost_chain_next) {
        InterpRecord &r = g_interp_pairs[(g_interp.ghost_chain_next - 1) & INTERP_RING_MASK];
        g_interp.ghost_chain_next = 0;
        const uint32_t first = r.ghost_chain;
        r.ghost_chain = 0;
        if (first) InterpDrawGhosts(first);
    }
}

void InterpPushPrim(uint32_t vertices, uint32_t indices) {
    Call c;
    c.n = vertices;
    c.ni = indices;
    c.first = g_batch.vertex_cursor;
    c.archive_first = g_interp.committed + c.first;
    c.staged = &g_batch.vertices[c.first];
    c.mirror = nullptr;
    c.spare = nullptr;
    c.slot = -1;
    c.label = nullptr;
    const bool fits = c.first + (uint64_t)vertices <= BATCH_MAX_VERTICES &&
                      (uint64_t)c.archive_first + vertices <= INTERP_ARCHIVE_VERTICES;
    const RenderConfig &rc = g_render_config;
    const uint32_t scale = InterpGpuScale();
    const bool precise_settings = rc.geometry_correction_applied || rc.precision_effect_applied;
    const bool precise_positions = precise_settings && scale >= 2;
    const int32_t disposition = g_line_state;
    const bool trackable = disposition == 0 && g_interp.effective && vertices <= INTERP_MAX_VERTICES && fits;
    const bool pairing = trackable && g_interp.target && g_interp.target_scale == scale;
    // Identity first (it reads only the tables): the table entry and then the
    // record come in from memory while the vertices are copied. The
    // renderer's packets follow each other in its queue, often at the same
    // distance: the record of the packet that distance on is asked for now,
    // a primitive ahead of its push.
    if (pairing) {
        const uint64_t key = (uint64_t)(uintptr_t)g_current_packet;
        c.slot = Identity(key, &c.flags);
        const uint64_t step = key - g_last_key;
        g_last_key = key;
        if (step - 1 < kQueueStepLimit) InterpPrefetchQueuedRecord(key + step);
    }

    // Commit: the archive copies, and the copies the disposition hides.
    if (fits) {
        c.mirror = &g_interp_batch.archive[c.archive_first];
        if (g_interp_paths == INTERP_PATHS_FAST) {
            c.spare = SparePlace(vertices);
            ArchiveStagedFast(c, precise_positions);
        } else {
            ArchiveStaged(c, precise_positions);
        }
        const uint32_t parity = g_interp.frame_number & 1;
        PrefetchForCopies(c.mirror + vertices);
        PrefetchForCopies(&g_interp_batch.store[parity][g_interp.store_count[parity]]);
    }
    if (disposition == 1 && c.mirror) SetOffscreen(c.mirror, vertices);
    if (disposition == 2 && fits) SetOffscreen(c.staged, vertices);
    c.local_ok = trackable && LocalIndices(c.first, vertices, indices, c.local);

    bool pending = false;
    if (pairing) {
        const DrawState &d = g_draw;
        c.area = InterpDrawArea{d.area_left, d.area_top, d.area_right, d.area_bottom, d.offset_x, d.offset_y};
        c.culled = g_culled_triangles;
        c.label = "untracked";
        // The depth maps' cells come in while the primitive is paired.
        if (c.local_ok) InterpDepthPrefetch(c.staged, vertices, c.area.offset_x, c.area.offset_y, c.slot);
        g_interp.primitives++;
        if (c.slot < 0) {
            if (DebugLevel() >= 2 && c.mirror) SetColour(c.mirror, vertices, 0, 255, 0);
        } else {
            c.tagged = g_interp_pairs[c.slot].tagged != 0;
            Features(c, precise_positions, scale == 1 ? 0.5f : 0.0f);
            pending = Track(c);
        }
    }
    // Depth raster: the real frame's map of this parity, and the midpoint's
    // unless a pending entry places the primitive later.
    if (c.local_ok) {
        InterpDepthView scratch;
        const InterpDepthView *view = CurrentView(&scratch);
        InterpDepthRasterOwn(view, c.staged, &g_batch.depth_mirror[c.first], c.local, indices,
                             precise_positions ? INTERP_DEPTH_PRECISE : 0u);
        if (!pending && c.mirror)
            InterpDepthRasterOwn(view, c.mirror, &g_interp_batch.depth[c.archive_first], c.local, indices,
                                 INTERP_DEPTH_TO_MIDPOINT | INTERP_DEPTH_PRECISE);
    }
    if (c.label && InterpProbeOn()) LogProbe(c);
    DrawBatchCommit(vertices, indices);
    if (pairing) DrawDueGhosts();
}
