// Frame interpolation's per-frame spatial memory: the vertex field (two grids
// of recorded vertices with their midpoint offsets, searched for the nearest
// vertex under the same drawing offset) and the edge index (the triangle
// edges of paired primitives by 16-pixel cell). Frame stamps make older
// frames' contents invisible; nothing is ever cleared.
#include <math.h>
#include <stddef.h>
#include <string.h>

#include <emmintrin.h> // x86-64 always has SSE2

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"

InterpFieldGrid g_interp_field[2];
InterpEdgeIndex g_interp_edges;
// Bumped whenever a table starts filling anew (its snapshot goes stale).
static uint32_t g_field_generation[2], g_edge_generation;

static const float kFieldLimit = 2048.0f;   // positions recorded: strictly inside +-2048
static const float kCellSize = 16.0f;       // pixels of a cell side
static const float kNearestBound = 576.0f;  // 24 pixels, squared
static const float kNearestReach = kFieldLimit + 48.0f; // queries farther out cannot meet an entry
static const int32_t kNearestCells = 2;     // cells searched on each side of the query's cell
static const float kEdgeMargin = 2.0f;      // pixels an edge's box grows by

// floorf(v / 16) for the positions held (well inside the int range): the
// quotient is exact (a power of two), its truncation one lower when that
// went up (negative fractions).
static inline int32_t Cell(float v) {
    const float q = v * (1.0f / kCellSize);
    const int32_t t = (int32_t)q;
    return t - ((float)t > q ? 1 : 0);
}

static bool Inside(InterpXY p, float limit) { return fabsf(p.x) < limit && fabsf(p.y) < limit; }

// An entry's drawing offset as the one word its key_x and key_y make.
static inline uint32_t PackKeyWord(int32_t key_x, int32_t key_y) {
    return (uint32_t)(uint16_t)key_x | (uint32_t)(uint16_t)key_y << 16;
}

// Cell of the two lanes at once (x low, y high), lane by lane as Cell.
static inline __m128i Cells(__m128 v) {
    const __m128 q = _mm_mul_ps(v, _mm_set1_ps(1.0f / kCellSize));
    const __m128i t = _mm_cvttps_epi32(q);
    return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), q)));
}

// The bucket hash in its three parts (offset, row, column), so that a
// search over a window of cells takes each part once.
static inline uint32_t KeyHash(int32_t key_x, int32_t key_y) {
    return ((uint32_t)key_x * 977u + (uint32_t)key_y) * 0xC2B2AE3Du;
}
static inline uint32_t RowHash(int32_t cell_y) { return (uint32_t)cell_y * 0x85EBCA77u; }
static inline uint32_t ColumnHash(int32_t cell_x) { return (uint32_t)cell_x * 0x9E3779B1u; }
static inline uint32_t MixBucket(uint32_t h) { return (h ^ (h >> 16)) & (INTERP_GRID_BUCKETS - 1); }

uint32_t InterpCellBucket(int32_t key_x, int32_t key_y, int32_t cell_x, int32_t cell_y) {
    return MixBucket(KeyHash(key_x, key_y) ^ RowHash(cell_y) ^ ColumnHash(cell_x));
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

// A bucket's head as this frame sees it (0 when stamped with an older frame),
// from its stamp and head read as one word, without a branch: the buckets
// are read at scattered places, and a branch on what was just read stalls
// until the read is done whenever it guesses wrong.
static inline uint32_t FreshHead(const InterpBucket *bucket, uint32_t frame) {
    static_assert(offsetof(InterpBucket, head) == 4 && sizeof(InterpBucket) == 8, "stamp, then head");
    uint64_t word;
    memcpy(&word, bucket, sizeof word);
    const uint32_t head = (uint32_t)(word >> 32);
    return (uint32_t)word == frame ? head : 0;
}

uint32_t InterpFieldInsert(int32_t grid, InterpXY position, float depth, int32_t key_x, int32_t key_y,
                           InterpXY midpoint) {
    InterpFieldGrid &g = g_interp_field[grid & 1];
    if (g.stamp != g_interp.frame_number) {
        g.stamp = g_interp.frame_number;
        g.count = 0;
        g_field_generation[grid & 1]++;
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

// A grid as this frame sees it: one stamped with an older frame starts
// filling anew.
static InterpFieldGrid &FreshGrid(int32_t grid) {
    InterpFieldGrid &g = g_interp_field[grid & 1];
    if (g.stamp != g_interp.frame_number) {
        g.stamp = g_interp.frame_number;
        g.count = 0;
        g_field_generation[grid & 1]++;
    }
    return g;
}

// A primitive's vertices (at most INTERP_MAX_VERTICES) into a grid of this
// frame one by one, with every check (the plain path, and the fast path's
// way for a primitive that may fill the grid on its way).
[[gnu::noinline]] static void InsertPrimitivePlain(InterpFieldGrid &g, uint32_t n, const InterpPoint *positions,
                                                   const float *depths, int32_t key_x, int32_t key_y,
                                                   const InterpPoint *midpoints, uint32_t *numbers) {
    // The buckets first (independent of each other), then the entries in
    // order: two vertices of one bucket chain up as one by one.
    uint32_t bucket_of[INTERP_MAX_VERTICES];
    bool inside[INTERP_MAX_VERTICES];
    for (uint32_t i = 0; i < n; ++i) {
        const InterpXY p = {positions[i].x, positions[i].y};
        inside[i] = Inside(p, kFieldLimit);
        bucket_of[i] = inside[i] ? InterpCellBucket(key_x, key_y, Cell(p.x), Cell(p.y)) : 0;
    }
    // The count and the frame in locals: the entries' stores cannot change them.
    const uint32_t frame = g_interp.frame_number;
    uint32_t count = g.count;
    for (uint32_t i = 0; i < n; ++i) {
        numbers[i] = 0;
        if (count >= INTERP_FIELD_ENTRIES) {
            InterpEvict(INTERP_TABLE_FIELD);
            continue;
        }
        if (!inside[i]) continue;
        InterpBucket &bucket = g.buckets[bucket_of[i]];
        if (bucket.stamp != frame) {
            bucket.stamp = frame;
            bucket.head = 0;
        }
        InterpFieldEntry &e = g.entries[count];
        e.x = positions[i].x;
        e.y = positions[i].y;
        e.depth = depths[i];
        e.dx = midpoints[i].x - positions[i].x;
        e.dy = midpoints[i].y - positions[i].y;
        e.key_x = (int16_t)key_x;
        e.key_y = (int16_t)key_y;
        e.next = bucket.head;
        bucket.head = ++count;
        numbers[i] = count;
    }
    g.count = count;
}

// --- the inserts' fast path: SSE2 lanes, the same entries, buckets and numbers -----

// The bucket hash's factors for two positions side by side (x, y, x, y).
struct PairHash {
    __m128 cell_scale;
    __m128i column_factor, row_factor, key_hash, bucket_bits;
};
static inline __attribute__((always_inline)) PairHash PairHashOf(int32_t key_x, int32_t key_y) {
    return PairHash{_mm_set1_ps(1.0f / kCellSize), _mm_set1_epi32((int32_t)ColumnHash(1)),
                    _mm_set1_epi32((int32_t)RowHash(1)), _mm_set1_epi32((int32_t)KeyHash(key_x, key_y)),
                    _mm_set1_epi32(INTERP_GRID_BUCKETS - 1)};
}

// The buckets of the cells of two positions p (x, y, x, y), in lanes 0 and
// 2, as InterpCellBucket gives them: the cells as Cell takes them, the
// hash's column and row parts by 32-bit products of lanes 0 and 2.
static inline __attribute__((always_inline)) __m128i PairBuckets(const PairHash &k, __m128 p) {
    const __m128 q = _mm_mul_ps(p, k.cell_scale);
    const __m128i t = _mm_cvttps_epi32(q);
    const __m128i cell = _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), q)));
    __m128i h = _mm_xor_si128(_mm_mul_epu32(cell, k.column_factor), _mm_mul_epu32(_mm_srli_epi64(cell, 32), k.row_factor));
    h = _mm_xor_si128(h, k.key_hash);
    return _mm_and_si128(_mm_xor_si128(h, _mm_srli_epi32(h, 16)), k.bucket_bits);
}

// InsertPrimitivePlain's work in lanes, for a primitive that fits in the
// grid; a pair's two grids take it inline one after the other, sharing what
// depends on the drawing offset only.
static inline __attribute__((always_inline)) void InsertPrimitiveFast(InterpFieldGrid &g, uint32_t n,
                                                                      const InterpPoint *positions, const float *depths,
                                                                      int32_t key_x, int32_t key_y,
                                                                      const InterpPoint *midpoints, uint32_t *numbers) {
    const uint32_t frame = g_interp.frame_number;
    uint32_t count = g.count;
    if (count + n > INTERP_FIELD_ENTRIES) {
        InsertPrimitivePlain(g, n, positions, depths, key_x, key_y, midpoints, numbers);
        return;
    }
    // The buckets first, two vertices at a time (x, y, x, y in lanes), a
    // vertex outside marked by a number past the buckets.
    uint32_t bucket_of[INTERP_MAX_VERTICES];
    {
        const __m128 limit = _mm_set1_ps(kFieldLimit), magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const PairHash k = PairHashOf(key_x, key_y);
        for (uint32_t i = 0; i < n; i += 2) {
            __m128 p = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&positions[i].x)));
            if (i + 1 < n) p = _mm_loadh_pi(p, reinterpret_cast<const __m64 *>(&positions[i + 1].x));
            const __m128 in = _mm_cmplt_ps(_mm_and_ps(p, magnitude), limit);
            const __m128i outside = _mm_castps_si128( // lanes 0 and 2: not both coordinates inside
                _mm_andnot_ps(_mm_and_ps(in, _mm_shuffle_ps(in, in, _MM_SHUFFLE(2, 3, 0, 1))), _mm_castsi128_ps(_mm_set1_epi32(-1))));
            const __m128i h = _mm_or_si128(PairBuckets(k, p), outside);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(&bucket_of[i]), _mm_shuffle_epi32(h, _MM_SHUFFLE(3, 1, 2, 0)));
        }
    }
    // Then the entries in order: two vertices of one bucket chain up as one
    // by one. An entry is written in three stores: x, y, depth and dx; dy
    // with the drawing offset; the link.
    static_assert(offsetof(InterpFieldEntry, depth) == 8 && offsetof(InterpFieldEntry, dx) == 12 &&
                      offsetof(InterpFieldEntry, dy) == 16 && offsetof(InterpFieldEntry, key_x) == 20 &&
                      offsetof(InterpFieldEntry, key_y) == 22 && offsetof(InterpFieldEntry, next) == 24 &&
                      sizeof(InterpFieldEntry) == 28,
                  "the entry's words");
    const __m128 key = _mm_castsi128_ps(_mm_set1_epi32((int32_t)PackKeyWord(key_x, key_y)));
    InterpBucket *const buckets = g.buckets;
    // A bucket's stamp (the frame, low word) and head (the count, high word)
    // as one word.
    static_assert(offsetof(InterpBucket, head) == 4 && sizeof(InterpBucket) == 8, "stamp, then head");
    uint64_t stamped = (uint64_t)count << 32 | frame;
    InterpFieldEntry *e = &g.entries[count];
    for (uint32_t i = 0; i < n; ++i) {
        if (bucket_of[i] >= INTERP_GRID_BUCKETS) {
            numbers[i] = 0; // a vertex outside gets no cell
            continue;
        }
        InterpBucket &bucket = buckets[bucket_of[i]];
        const uint32_t head = FreshHead(&bucket, frame);
        stamped += (uint64_t)1 << 32;
        memcpy(&bucket, &stamped, sizeof stamped);
        numbers[i] = ++count;
        const __m128 p = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&positions[i].x)));
        const __m128 m = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&midpoints[i].x)));
        const __m128 delta = _mm_sub_ps(m, p);                                   // dx, dy, 0, 0
        const __m128 depth_dx = _mm_unpacklo_ps(_mm_load_ss(&depths[i]), delta); // depth, dx, 0, dy
        _mm_storeu_ps(&e->x, _mm_movelh_ps(p, depth_dx));
        _mm_storeh_pi(reinterpret_cast<__m64 *>(&e->dy), _mm_unpacklo_ps(delta, key)); // dy, offset
        e->next = head;
        ++e;
    }
    g.count = count;
}

// A primitive into a grid by the path in use.
static inline __attribute__((always_inline)) void InsertPrimitive(int32_t grid, uint32_t n, const InterpPoint *positions,
                                                                  const float *depths, int32_t key_x, int32_t key_y,
                                                                  const InterpPoint *midpoints, uint32_t *numbers) {
    InterpFieldGrid &g = FreshGrid(grid);
    if (g_interp_paths == INTERP_PATHS_FAST)
        InsertPrimitiveFast(g, n, positions, depths, key_x, key_y, midpoints, numbers);
    else
        InsertPrimitivePlain(g, n, positions, depths, key_x, key_y, midpoints, numbers);
}

void InterpFieldInsertPrimitive(int32_t grid, uint32_t n, const InterpPoint *positions, const float *depths,
                                int32_t key_x, int32_t key_y, const InterpPoint *midpoints, uint32_t *numbers) {
    InsertPrimitive(grid, n > INTERP_MAX_VERTICES ? (uint32_t)INTERP_MAX_VERTICES : n, positions, depths, key_x, key_y,
                    midpoints, numbers);
}

// Asks for the edge buckets of the cells of a triangle's previous box, grown
// by the edges' margin: those its edges list (each edge's box lies inside
// it). Only a box inside the field's range of at most 3 x 3 cells is asked
// for.
static void PrefetchEdgeBuckets(const InterpPoint *previous, uint32_t key_hash) {
    float left = previous[0].x, right = left, top = previous[0].y, bottom = top;
    for (uint32_t k = 1; k < 3; ++k) {
        left = InterpMinf(left, previous[k].x);
        right = InterpMaxf(right, previous[k].x);
        top = InterpMinf(top, previous[k].y);
        bottom = InterpMaxf(bottom, previous[k].y);
    }
    if (!Inside(InterpXY{left, top}, kFieldLimit) || !Inside(InterpXY{right, bottom}, kFieldLimit)) return;
    const int32_t x0 = Cell(left - kEdgeMargin), x1 = Cell(right + kEdgeMargin);
    const int32_t y0 = Cell(top - kEdgeMargin), y1 = Cell(bottom + kEdgeMargin);
    if (x1 - x0 > 2 || y1 - y0 > 2) return;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            __builtin_prefetch(&g_interp_edges.buckets[MixBucket(key_hash ^ RowHash(y) ^ ColumnHash(x))]);
}

// --- the prefetch's fast path: the same buckets asked for, their hashes in SSE2 lanes -----

// Asks for the edge buckets of the cells of a triangle's previous box, grown
// by the edges' margin: those its edges list (each edge's box lies inside
// it). Only a box of at most 3 x 3 cells is asked for (the cells of a box
// made from values that are not finite are garbage, and only hints).
static inline __attribute__((always_inline)) void PrefetchEdgeBucketsFast(const InterpPoint *previous, uint32_t key_hash) {
    const __m128 p0 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&previous[0].x)));
    const __m128 p1 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&previous[1].x)));
    const __m128 p2 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&previous[2].x)));
    const __m128 box = _mm_add_ps(_mm_movelh_ps(_mm_min_ps(_mm_min_ps(p0, p1), p2), _mm_max_ps(_mm_max_ps(p0, p1), p2)),
                                  _mm_setr_ps(-kEdgeMargin, -kEdgeMargin, kEdgeMargin, kEdgeMargin));
    const __m128i corners = Cells(box);
    const uint32_t x0 = (uint32_t)_mm_cvtsi128_si32(corners), y0 = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(corners, 1));
    const uint32_t columns = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(corners, 2)) - x0;
    const uint32_t rows = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(corners, 3)) - y0;
    if (columns > 2 || rows > 2) return;
    const InterpBucket *const buckets = g_interp_edges.buckets;
    for (uint32_t y = 0; y <= rows; ++y)
        for (uint32_t x = 0; x <= columns; ++x)
            _mm_prefetch(reinterpret_cast<const char *>(
                             &buckets[MixBucket(key_hash ^ RowHash((int32_t)(y0 + y)) ^ ColumnHash((int32_t)(x0 + x)))]),
                         _MM_HINT_T0);
}

// InterpFieldPrefetchPair's buckets, a vertex's two at once (a hint: it
// changes nothing).
static void FieldPrefetchPairFast(uint32_t n, const InterpPoint *previous, const InterpPoint *current, int32_t key_x,
                                  int32_t key_y) {
    const PairHash k = PairHashOf(key_x, key_y);
    for (uint32_t i = 0; i < n; ++i) {
        __m128 p = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&previous[i].x)));
        p = _mm_loadh_pi(p, reinterpret_cast<const __m64 *>(&current[i].x));
        const __m128i h = PairBuckets(k, p);
        _mm_prefetch(reinterpret_cast<const char *>(&g_interp_field[0].buckets[_mm_cvtsi128_si32(h)]), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(&g_interp_field[1].buckets[_mm_extract_epi16(h, 4)]), _MM_HINT_T0);
    }
    // Triangles record their edges too.
    if (n == 3 || n == 6) {
        const uint32_t key_hash = KeyHash(key_x, key_y);
        for (uint32_t t = 0; t < n; t += 3) PrefetchEdgeBucketsFast(previous + t, key_hash);
    }
}

void InterpFieldPrefetchPair(uint32_t n, const InterpPoint *previous, const InterpPoint *current, int32_t key_x,
                             int32_t key_y) {
    if (n > INTERP_MAX_VERTICES) n = INTERP_MAX_VERTICES;
    if (g_interp_paths == INTERP_PATHS_FAST) {
        FieldPrefetchPairFast(n, previous, current, key_x, key_y);
        return;
    }
    // Cells of positions outside the grids' range are never written: only
    // those inside are asked for.
    for (uint32_t i = 0; i < n; ++i) {
        const InterpXY a = {previous[i].x, previous[i].y}, b = {current[i].x, current[i].y};
        if (Inside(a, kFieldLimit))
            __builtin_prefetch(&g_interp_field[0].buckets[InterpCellBucket(key_x, key_y, Cell(a.x), Cell(a.y))]);
        if (Inside(b, kFieldLimit))
            __builtin_prefetch(&g_interp_field[1].buckets[InterpCellBucket(key_x, key_y, Cell(b.x), Cell(b.y))]);
    }
    // Triangles record their edges too.
    if (n == 3 || n == 6) {
        const uint32_t key_hash = KeyHash(key_x, key_y);
        for (uint32_t t = 0; t < n; t += 3) PrefetchEdgeBuckets(previous + t, key_hash);
    }
}

// Vertex i of a pair into one grid, with every check (a vertex outside gets
// no cell and number 0); count is the grid's count, answered advanced.
[[gnu::noinline]] static void InsertOne(InterpFieldGrid &g, uint32_t &count, uint32_t frame, uint32_t bucket_number, bool inside,
                             __m128 position, __m128 delta, float depth, uint32_t key, uint32_t *number) {
    if (!inside) {
        *number = 0;
        return;
    }
    InterpBucket *const bucket = &g.buckets[bucket_number];
    const uint32_t head = FreshHead(bucket, frame);
    const uint64_t stamped = (uint64_t)(count + 1) << 32 | frame;
    memcpy(bucket, &stamped, sizeof stamped);
    InterpFieldEntry &e = g.entries[count];
    *number = ++count;
    _mm_storel_pi(reinterpret_cast<__m64 *>(&e.x), position);
    e.depth = depth;
    _mm_storel_pi(reinterpret_cast<__m64 *>(&e.dx), delta);
    memcpy(&e.key_x, &key, sizeof key);
    e.next = head;
}

// What a pair's insert into both grids carries from vertex to vertex.
struct BothGrids {
    PairHash hash;
    __m128 limit, magnitude;
    __m128i keys;
    uint32_t frame, key;
    __m128i stamps;                       // frame, grid 0's count, frame, grid 1's count
    InterpFieldEntry *entry0, *entry1;    // the next entry of each grid
};

// Vertex i of a pair into both grids. The grids share nothing, so each
// comes out as a primitive inserted into it alone leaves it. The previous
// position (grid 0) and the current one (grid 1) go side by side in the
// lanes: their cells and hashes, their differences from the midpoint
// (loaded once), and their two buckets: both read as one vector of stamp,
// head, stamp, head, the heads kept where the stamps are this frame's, both
// written from the vector of frame, count, frame, count. An entry is written
// as it is laid out: x and y, depth, dx and dy, then offset and link as one
// word.
static inline __attribute__((always_inline)) void InsertBothVertex(BothGrids &s, uint32_t i, const InterpPoint *previous,
                                                                   const float *previous_depths,
                                                                   const InterpPoint *current,
                                                                   const float *current_depths,
                                                                   const InterpPoint *midpoints,
                                                                   uint32_t *previous_numbers,
                                                                   uint32_t *current_numbers) {
    static_assert(offsetof(InterpFieldEntry, depth) == 8 && offsetof(InterpFieldEntry, dx) == 12 &&
                      offsetof(InterpFieldEntry, dy) == 16 && offsetof(InterpFieldEntry, key_x) == 20 &&
                      offsetof(InterpFieldEntry, key_y) == 22 && offsetof(InterpFieldEntry, next) == 24 &&
                      sizeof(InterpFieldEntry) == 28,
                  "the entry's words");
    static_assert(offsetof(InterpBucket, head) == 4 && sizeof(InterpBucket) == 8, "stamp, then head");
    __m128 p = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&previous[i].x)));
    p = _mm_loadh_pi(p, reinterpret_cast<const __m64 *>(&current[i].x)); // previous x, y, current x, y
    const int32_t inside = _mm_movemask_ps(_mm_cmplt_ps(_mm_and_ps(p, s.magnitude), s.limit));
    const __m128i h = PairBuckets(s.hash, p); // lanes 0 and 2
    const __m128 m = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&midpoints[i].x)));
    const __m128 delta = _mm_sub_ps(_mm_movelh_ps(m, m), p); // previous dx, dy, current dx, dy
    const uint32_t b0 = (uint32_t)_mm_cvtsi128_si32(h), b1 = (uint32_t)_mm_extract_epi16(h, 4);
    if (__builtin_expect(inside != 15, 0)) {
        // A vertex outside in either grid: one grid at a time.
        uint32_t count0 = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(s.stamps, 1));
        uint32_t count1 = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(s.stamps, 3));
        InsertOne(g_interp_field[0], count0, s.frame, b0, (inside & 3) == 3, p, delta, previous_depths[i], s.key,
                  &previous_numbers[i]);
        InsertOne(g_interp_field[1], count1, s.frame, b1, (inside & 12) == 12, _mm_movehl_ps(p, p),
                  _mm_movehl_ps(delta, delta), current_depths[i], s.key, &current_numbers[i]);
        s.stamps = _mm_setr_epi32((int32_t)s.frame, (int32_t)count0, (int32_t)s.frame, (int32_t)count1);
        s.entry0 = &g_interp_field[0].entries[count0];
        s.entry1 = &g_interp_field[1].entries[count1];
        return;
    }
    InterpBucket *const bucket0 = &g_interp_field[0].buckets[b0], *const bucket1 = &g_interp_field[1].buckets[b1];
    __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bucket0));
    words = _mm_castps_si128(_mm_loadh_pi(_mm_castsi128_ps(words), reinterpret_cast<const __m64 *>(bucket1)));
    const __m128i stamps = _mm_add_epi32(s.stamps, _mm_setr_epi32(0, 1, 0, 1));
    s.stamps = stamps;
    const __m128i fresh = _mm_and_si128(_mm_shuffle_epi32(_mm_cmpeq_epi32(words, stamps), _MM_SHUFFLE(2, 2, 0, 0)),
                                        _mm_setr_epi32(0, -1, 0, -1));
    const __m128i links = _mm_or_si128(_mm_and_si128(words, fresh), s.keys); // offset, head, offset, head
    _mm_storel_epi64(reinterpret_cast<__m128i *>(bucket0), stamps);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(bucket1), _mm_castsi128_ps(stamps));
    previous_numbers[i] = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(stamps, 1));
    current_numbers[i] = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(stamps, 3));
    InterpFieldEntry *const e0 = s.entry0, *const e1 = s.entry1;
    _mm_storel_pi(reinterpret_cast<__m64 *>(&e0->x), p);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(&e1->x), p);
    e0->depth = previous_depths[i];
    e1->depth = current_depths[i];
    _mm_storel_pi(reinterpret_cast<__m64 *>(&e0->dx), delta);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(&e1->dx), delta);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(&e0->key_x), links);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(&e1->key_x), _mm_castsi128_ps(links));
    s.entry0 = e0 + 1;
    s.entry1 = e1 + 1;
}

// A pair's n vertices into both grids at once, for a pair that fits in both
// (grids of this frame); n fixed for the common counts.
template <uint32_t N>
static inline __attribute__((always_inline)) void InsertBoth(uint32_t n, const InterpPoint *previous,
                                                             const float *previous_depths, const InterpPoint *current,
                                                             const float *current_depths, int32_t key_x, int32_t key_y,
                                                             const InterpPoint *midpoints, uint32_t *previous_numbers,
                                                             uint32_t *current_numbers) {
    BothGrids s;
    s.limit = _mm_set1_ps(kFieldLimit);
    s.magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    s.hash = PairHashOf(key_x, key_y);
    s.frame = g_interp.frame_number;
    s.key = PackKeyWord(key_x, key_y);
    s.keys = _mm_setr_epi32((int32_t)s.key, 0, (int32_t)s.key, 0);
    const uint32_t count0 = g_interp_field[0].count, count1 = g_interp_field[1].count;
    s.stamps = _mm_setr_epi32((int32_t)s.frame, (int32_t)count0, (int32_t)s.frame, (int32_t)count1);
    s.entry0 = &g_interp_field[0].entries[count0];
    s.entry1 = &g_interp_field[1].entries[count1];
    const uint32_t count = N ? N : n;
#pragma GCC unroll 4
    for (uint32_t i = 0; i < count; ++i)
        InsertBothVertex(s, i, previous, previous_depths, current, current_depths, midpoints, previous_numbers,
                         current_numbers);
    g_interp_field[0].count = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(s.stamps, 1));
    g_interp_field[1].count = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(s.stamps, 3));
}

// A pair's vertices into grid 0 and then into grid 1, each grid with its own
// checks (a grid of an older frame, or filling on the way); out of line, away
// from the common case's registers.
[[gnu::noinline]] static void InsertPairOneGridAtATime(uint32_t n, const InterpPoint *previous,
                                                       const float *previous_depths, const InterpPoint *current,
                                                       const float *current_depths, int32_t key_x, int32_t key_y,
                                                       const InterpPoint *midpoints, uint32_t *previous_numbers,
                                                       uint32_t *current_numbers) {
    InsertPrimitive(0, n, previous, previous_depths, key_x, key_y, midpoints, previous_numbers);
    InsertPrimitive(1, n, current, current_depths, key_x, key_y, midpoints, current_numbers);
}

void InterpFieldInsertPair(uint32_t n, const InterpPoint *previous, const float *previous_depths,
                                      const InterpPoint *current, const float *current_depths, int32_t key_x,
                                      int32_t key_y, const InterpPoint *midpoints, uint32_t *previous_numbers,
                                      uint32_t *current_numbers) {
    if (n > INTERP_MAX_VERTICES) n = INTERP_MAX_VERTICES;
    const uint32_t frame = g_interp.frame_number;
    if (g_interp_paths == INTERP_PATHS_FAST && g_interp_field[0].stamp == frame && g_interp_field[1].stamp == frame &&
        g_interp_field[0].count + n <= INTERP_FIELD_ENTRIES && g_interp_field[1].count + n <= INTERP_FIELD_ENTRIES) {
        if (n == 4)
            InsertBoth<4>(n, previous, previous_depths, current, current_depths, key_x, key_y, midpoints,
                          previous_numbers, current_numbers);
        else if (n == 3)
            InsertBoth<3>(n, previous, previous_depths, current, current_depths, key_x, key_y, midpoints,
                          previous_numbers, current_numbers);
        else
            InsertBoth<0>(n, previous, previous_depths, current, current_depths, key_x, key_y, midpoints,
                          previous_numbers, current_numbers);
        return;
    }
    InsertPairOneGridAtATime(n, previous, previous_depths, current, current_depths, key_x, key_y, midpoints,
                             previous_numbers, current_numbers);
}

// --- runs for the nearest search ---------------------------------------------------
// A bucket's chain as a contiguous run, copied in chain order (newest first)
// the first time a search walks it, so that later searches of the bucket
// read an array instead of chasing links. Runs are valid for the stamp and
// filling generation they were taken under while the grid only grew;
// entries added to a bucket since its run was taken stand ahead of it in the
// chain and are walked through their links.

static uint32_t PackKey(int32_t key_x, int32_t key_y) {
    return ((uint32_t)(uint16_t)key_x << 16) | (uint32_t)(uint16_t)key_y;
}

struct FieldRuns {
    uint32_t stamp, generation, searched; // the filling, and the grid's count at the last search
    uint32_t serial;                      // bumped for every filling: older runs are gone
    uint32_t used;                        // entries copied into runs
    uint32_t taken[INTERP_GRID_BUCKETS];  // the serial a bucket's run was taken under
    uint32_t newest[INTERP_GRID_BUCKETS]; // entry number + 1 at the head of the run
    uint32_t first[INTERP_GRID_BUCKETS], length[INTERP_GRID_BUCKETS];
    float x[INTERP_FIELD_ENTRIES], y[INTERP_FIELD_ENTRIES], depth[INTERP_FIELD_ENTRIES];
    uint32_t key[INTERP_FIELD_ENTRIES], number[INTERP_FIELD_ENTRIES];
};
static FieldRuns g_field_runs[2];

static bool DepthsApart(float a, float b) {
    return b > 0.0f && a > 0.0f && fabsf(a - b) > fmaxf(a, b) * 0.25f;
}

int32_t InterpFieldNearest(int32_t grid, InterpXY position, float depth, int32_t key_x, int32_t key_y,
                           InterpXY *offset, float *distance) {
    grid &= 1;
    const InterpFieldGrid &g = g_interp_field[grid];
    if (g.stamp != g_interp.frame_number || !Inside(position, kNearestReach)) return 0;
    if (key_x != (int16_t)key_x || key_y != (int16_t)key_y) return 0; // no entry holds such an offset
    FieldRuns &s = g_field_runs[grid];
    if (s.stamp != g.stamp || s.generation != g_field_generation[grid] || s.searched > g.count) {
        s.stamp = g.stamp;
        s.generation = g_field_generation[grid];
        if (++s.serial == 0) {
            memset(s.taken, 0, sizeof s.taken);
            s.serial = 1;
        }
        s.used = 0;
    }
    s.searched = g.count;
    const uint32_t key = PackKey(key_x, key_y);
    const int32_t cx = Cell(position.x), cy = Cell(position.y);
    // The window of cells around the position's: each column's and row's
    // part of the hash and squared gap, taken once. Entries of cells
    // outside the window are farther than the bound.
    const int32_t side = 2 * kNearestCells + 1;
    uint32_t column_hash[side], row_hash[side];
    float column_gap[side], row_gap[side];
    const uint32_t key_hash = KeyHash(key_x, key_y);
    for (int32_t k = 0; k < side; ++k) {
        const int32_t x = cx - kNearestCells + k, y = cy - kNearestCells + k;
        const float gx = x < cx ? position.x - kCellSize * (float)(x + 1)
                                : (x > cx ? kCellSize * (float)x - position.x : 0.0f);
        const float gy = y < cy ? position.y - kCellSize * (float)(y + 1)
                                : (y > cy ? kCellSize * (float)y - position.y : 0.0f);
        column_gap[k] = gx * gx;
        row_gap[k] = gy * gy;
        column_hash[k] = ColumnHash(x);
        row_hash[k] = key_hash ^ RowHash(y);
    }
    // A bucket's rank: the place in row order of its first cell in the window.
    const auto rank_of = [&](uint32_t b) {
        for (int32_t k = 0; k < side * side; ++k)
            if (MixBucket(row_hash[k / side] ^ column_hash[k % side]) == b) return k;
        return side * side;
    };
    // The position's own cell first, then the others in row order; a cell
    // whose gap already exceeds the best distance cannot hold a nearer
    // entry. Equal distances go to the bucket of the lower rank, then to the
    // first in its chain, as a walk of the buckets in row order would have
    // it (a bucket met again adds nothing).
    const uint32_t own = MixBucket(row_hash[kNearestCells] ^ column_hash[kNearestCells]);
    uint32_t best = 0, best_bucket = 0;
    float best_d2 = kNearestBound;
    const float kGapSlack = 1.0e-3f; // rounding of a gap against a distance
    const auto scan = [&](uint32_t b) {
        const InterpBucket &bucket = g.buckets[b];
        if (bucket.stamp != g_interp.frame_number) return;
        uint32_t found = 0;
        float found_d2 = kNearestBound;
        const auto consider = [&](float x, float y, uint32_t number) {
            const float ex = x - position.x, ey = y - position.y;
            const float d2 = ex * ex + ey * ey;
            if (d2 < found_d2) {
                found_d2 = d2;
                found = number;
            }
        };
        uint32_t n = bucket.head;
        if (s.taken[b] == s.serial) {
            // Entries newer than the run through their links, then the run.
            for (; n > s.newest[b] && n <= g.count; n = g.entries[n - 1].next) {
                const InterpFieldEntry &e = g.entries[n - 1];
                if (e.key_x == key_x && e.key_y == key_y && !DepthsApart(e.depth, depth)) consider(e.x, e.y, n);
            }
            if (n == s.newest[b]) {
                for (uint32_t i = s.first[b], end = i + s.length[b]; i < end; ++i)
                    if (s.key[i] == key && !DepthsApart(s.depth[i], depth)) consider(s.x[i], s.y[i], s.number[i]);
                n = 0;
            }
        } else if (n != 0 && n <= g.count) {
            // The first walk of the chain copies it into a run (the runs
            // hold each entry of the grid at most once).
            s.taken[b] = s.serial;
            s.newest[b] = n;
            s.first[b] = s.used;
            for (; n != 0 && n <= g.count && s.used < INTERP_FIELD_ENTRIES; n = g.entries[n - 1].next) {
                const InterpFieldEntry &e = g.entries[n - 1];
                const uint32_t i = s.used++;
                s.x[i] = e.x;
                s.y[i] = e.y;
                s.depth[i] = e.depth;
                s.key[i] = PackKey(e.key_x, e.key_y);
                s.number[i] = n;
                if (e.key_x == key_x && e.key_y == key_y && !DepthsApart(e.depth, depth)) consider(e.x, e.y, n);
            }
            s.length[b] = s.used - s.first[b];
            if (n != 0 && n <= g.count) { // no room left (never expected): no run
                s.taken[b] = 0;
                s.used = s.first[b];
            }
        }
        // What is left (no run, or not the run's chain: never expected),
        // through the links.
        for (; n != 0 && n <= g.count; n = g.entries[n - 1].next) {
            const InterpFieldEntry &e = g.entries[n - 1];
            if (e.key_x == key_x && e.key_y == key_y && !DepthsApart(e.depth, depth)) consider(e.x, e.y, n);
        }
        if (found != 0 &&
            (found_d2 < best_d2 || (found_d2 == best_d2 && (best == 0 || rank_of(b) < rank_of(best_bucket))))) {
            best_d2 = found_d2;
            best = found;
            best_bucket = b;
        }
    };
    scan(own);
    for (int32_t ky = 0; ky < side; ++ky) {
        if (row_gap[ky] > best_d2 + kGapSlack) continue; // no cell of the row is nearer
        for (int32_t kx = 0; kx < side; ++kx) {
            if (kx == kNearestCells && ky == kNearestCells) continue;
            if (column_gap[kx] + row_gap[ky] > best_d2 + kGapSlack) continue;
            const uint32_t b = MixBucket(row_hash[ky] ^ column_hash[kx]);
            if (b != own && (best == 0 || b != best_bucket)) scan(b);
        }
    }
    if (best == 0) return 0;
    offset->x = g.entries[best - 1].dx;
    offset->y = g.entries[best - 1].dy;
    *distance = best_d2;
    return 1;
}

uint32_t InterpEdgeGeneration(void) { return g_edge_generation; }

uint32_t InterpEdgeKey(int16_t key_x, int16_t key_y) {
    return PackKey(key_x, key_y);
}

// The frame's edge index, made fresh when the frame has changed.
static inline InterpEdgeIndex &EdgeIndex(uint32_t frame) {
    InterpEdgeIndex &ix = g_interp_edges;
    if (ix.stamp != frame) {
        ix.stamp = frame;
        ix.count = ix.ref_count = 0;
        g_edge_generation++;
    }
    return ix;
}

// Edge `number`'s references in cells x0..x1 by y0..y1 (cells of them, at
// most INTERP_EDGE_CELLS_MAX), from reference ref_count on: row by row in one
// run, each bucket from the row's and the column's part of the hash (a part
// of the next row or column is the multiple of the next number); a bucket's
// stamp and head as one word. The caller counts the references.
static inline __attribute__((always_inline)) void ListCells(InterpEdgeIndex &ix, uint32_t number, uint32_t ref_count,
                                                            uint32_t cells, int32_t x0, int32_t y0, int32_t x1,
                                                            uint32_t key_hash, uint32_t frame) {
    static_assert(offsetof(InterpBucket, head) == 4 && sizeof(InterpBucket) == 8, "stamp, then head");
    const uint32_t width = (uint32_t)(x1 - x0 + 1);
    const uint32_t first_column = ColumnHash(x0);
    uint32_t row = RowHash(y0), column = first_column, row_left = width;
    InterpEdgeIndex::Ref *ref = &ix.refs[ref_count];
    InterpEdgeIndex::Ref *const end = ref + cells; // at least one cell
    InterpBucket *const buckets = ix.buckets;
    uint64_t stamped = (uint64_t)ref_count << 32 | frame;
    do {
        const uint32_t bucket_number = MixBucket(key_hash ^ row ^ column);
        InterpBucket *const bucket = buckets + bucket_number;
        *ref = {number, FreshHead(bucket, frame), bucket_number};
        stamped += (uint64_t)1 << 32;
        memcpy(bucket, &stamped, sizeof stamped);
        column += ColumnHash(1);
        if (--row_left == 0) {
            row_left = width;
            column = first_column;
            row += RowHash(1);
        }
    } while (++ref != end);
}

void InterpEdgeInsert(InterpXY previous_a, InterpXY previous_b, InterpXY current_a, InterpXY current_b,
                      InterpXY midpoint_a, InterpXY midpoint_b, float depth_a, float depth_b, uint32_t record,
                      int32_t key_x, int32_t key_y, int32_t visible) {
    if (!Inside(previous_a, kFieldLimit) || !Inside(previous_b, kFieldLimit)) return;
    const uint32_t frame = g_interp.frame_number;
    InterpEdgeIndex &ix = EdgeIndex(frame);
    if (ix.count >= INTERP_EDGES) {
        InterpEvict(INTERP_TABLE_EDGES);
        return;
    }
    // The ends are finite here: the lesser and greater without the library.
    const float left = previous_a.x < previous_b.x ? previous_a.x : previous_b.x;
    const float right = previous_a.x > previous_b.x ? previous_a.x : previous_b.x;
    const float top = previous_a.y < previous_b.y ? previous_a.y : previous_b.y;
    const float bottom = previous_a.y > previous_b.y ? previous_a.y : previous_b.y;
    const int32_t x0 = Cell(left - kEdgeMargin), x1 = Cell(right + kEdgeMargin);
    const int32_t y0 = Cell(top - kEdgeMargin), y1 = Cell(bottom + kEdgeMargin);
    const uint32_t cells = (uint32_t)(x1 - x0 + 1) * (uint32_t)(y1 - y0 + 1);
    if (cells > INTERP_EDGE_CELLS_MAX) return;
    const uint32_t ref_count = ix.ref_count;
    if (ref_count + cells > INTERP_EDGE_REFS) {
        InterpEvict(INTERP_TABLE_EDGE_REFS);
        return;
    }
    const uint32_t number = ix.count++;
    // Word by word: the entry's padding is left as it was, as the fast
    // path leaves it.
    InterpEdge &e = ix.edges[number];
    e.previous_a = previous_a;
    e.previous_b = previous_b;
    e.current_a = current_a;
    e.current_b = current_b;
    e.midpoint_a = midpoint_a;
    e.midpoint_b = midpoint_b;
    e.depth_a = depth_a;
    e.depth_b = depth_b;
    e.record = record;
    e.key_x = (int16_t)key_x;
    e.key_y = (int16_t)key_y;
    e.visible = (uint8_t)(visible ? 1 : 0);
    ListCells(ix, number, ref_count, cells, x0, y0, x1, KeyHash(key_x, key_y), frame);
    ix.ref_count = ref_count + cells;
}

// --- the triangle's edges' fast path: SSE2 lanes, the same edges, references and buckets -----

// The edge index's counts, held in locals through a triangle's edges.
struct EdgeCounts {
    uint32_t edges, refs;
};

// Both coordinates of each of four values below kFieldLimit in magnitude:
// bit k of the answer for lane k.
static inline int32_t InsideLanes(__m128 v) {
    return _mm_movemask_ps(
        _mm_cmplt_ps(_mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))), _mm_set1_ps(kFieldLimit)));
}

// An edge whose previous ends a and b (x, y in the low lanes) are inside;
// current and midpoint hold the other ends as a's x, y then b's, and tail
// the edge's words from depth_a on: depth_a, depth_b, record, offset.
static inline __attribute__((always_inline)) void InsertInsideEdge(InterpEdgeIndex &ix, EdgeCounts &counts, __m128 a,
                                                                   __m128 b, __m128 current, __m128 midpoint,
                                                                   __m128 tail, uint8_t visible, uint32_t key_hash,
                                                                   uint32_t frame) {
    if (counts.edges >= INTERP_EDGES) {
        InterpEvict(INTERP_TABLE_EDGES);
        return;
    }
    // The ends are finite here: the lesser and greater of each coordinate
    // (as a < b ? a : b and a > b ? a : b), the box grown by the margin, and
    // its cells x0, y0, x1, y1 at once.
    const __m128 box = _mm_add_ps(_mm_movelh_ps(_mm_min_ps(a, b), _mm_max_ps(a, b)),
                                  _mm_setr_ps(-kEdgeMargin, -kEdgeMargin, kEdgeMargin, kEdgeMargin));
    const __m128i corners = Cells(box);
    const int32_t x0 = _mm_cvtsi128_si32(corners), y0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(corners, 1));
    const int32_t x1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(corners, 2));
    const int32_t y1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(corners, 3));
    const uint32_t cells = (uint32_t)(x1 - x0 + 1) * (uint32_t)(y1 - y0 + 1);
    if (cells > INTERP_EDGE_CELLS_MAX) return;
    const uint32_t ref_count = counts.refs;
    if (ref_count + cells > INTERP_EDGE_REFS) {
        InterpEvict(INTERP_TABLE_EDGE_REFS);
        return;
    }
    const uint32_t number = counts.edges++;
    counts.refs = ref_count + cells;
    InterpEdge &e = ix.edges[number];
    static_assert(offsetof(InterpEdge, previous_b) == 8 && offsetof(InterpEdge, current_a) == 16 &&
                      offsetof(InterpEdge, current_b) == 24 && offsetof(InterpEdge, midpoint_a) == 32 &&
                      offsetof(InterpEdge, midpoint_b) == 40 && offsetof(InterpEdge, depth_a) == 48 &&
                      offsetof(InterpEdge, depth_b) == 52 && offsetof(InterpEdge, record) == 56 &&
                      offsetof(InterpEdge, key_x) == 60 && offsetof(InterpEdge, key_y) == 62 &&
                      offsetof(InterpEdge, visible) == 64,
                  "the edge's words in fours");
    _mm_storeu_ps(&e.previous_a.x, _mm_movelh_ps(a, b));
    _mm_storeu_ps(&e.current_a.x, current);
    _mm_storeu_ps(&e.midpoint_a.x, midpoint);
    _mm_storeu_ps(&e.depth_a, tail);
    e.visible = visible;
    ListCells(ix, number, ref_count, cells, x0, y0, x1, key_hash, frame);
}

// A pair of coordinates in the low lanes (zeros above).
static inline __m128 PairLanes(InterpXY p) { return _mm_castpd_ps(_mm_set_sd(__builtin_bit_cast(double, p))); }
// A point's x and y in the low lanes (zeros above).
static inline __m128 PointLanes(const InterpPoint &p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&p.x)));
}
// The record and the drawing offset as the words above two depths.
static inline __m128 RecordLanes(uint32_t record, int32_t key_x, int32_t key_y) {
    return _mm_castsi128_ps(_mm_setr_epi32(0, 0, (int32_t)record, (int32_t)PackKeyWord(key_x, key_y)));
}

// InterpEdgeInsertTriangle's three edges in lanes.
static void EdgeInsertTriangleFast(const InterpPoint *previous, const InterpPoint *current, const InterpPoint *midpoints,
                                   const float *depths, uint32_t record, int32_t key_x, int32_t key_y,
                                   int32_t visible) {
    // Each previous end tested once: bits 0-1 the first's x and y, 2-3 the
    // second's, 4-5 the third's.
    const __m128 p0 = PointLanes(previous[0]), p1 = PointLanes(previous[1]), p2 = PointLanes(previous[2]);
    const int32_t inside = InsideLanes(_mm_movelh_ps(p0, p1)) | (InsideLanes(p2) & 3) << 4;
    const bool first = (inside & 0x0F) == 0x0F, second = (inside & 0x3C) == 0x3C, third = (inside & 0x33) == 0x33;
    if (!(first | second | third)) return;
    // The index, its counts, the hash's offset part and the words every
    // edge shares taken once.
    const uint32_t frame = g_interp.frame_number;
    InterpEdgeIndex &ix = EdgeIndex(frame);
    EdgeCounts counts = {ix.count, ix.ref_count};
    const uint32_t key_hash = KeyHash(key_x, key_y);
    const uint8_t shown = (uint8_t)(visible ? 1 : 0);
    const __m128 words = RecordLanes(record, key_x, key_y);
    const __m128 c0 = PointLanes(current[0]), c1 = PointLanes(current[1]), c2 = PointLanes(current[2]);
    const __m128 m0 = PointLanes(midpoints[0]), m1 = PointLanes(midpoints[1]), m2 = PointLanes(midpoints[2]);
    if (first)
        InsertInsideEdge(ix, counts, p0, p1, _mm_movelh_ps(c0, c1), _mm_movelh_ps(m0, m1),
                         _mm_or_ps(PairLanes(InterpXY{depths[0], depths[1]}), words), shown, key_hash, frame);
    if (second)
        InsertInsideEdge(ix, counts, p1, p2, _mm_movelh_ps(c1, c2), _mm_movelh_ps(m1, m2),
                         _mm_or_ps(PairLanes(InterpXY{depths[1], depths[2]}), words), shown, key_hash, frame);
    if (third)
        InsertInsideEdge(ix, counts, p2, p0, _mm_movelh_ps(c2, c0), _mm_movelh_ps(m2, m0),
                         _mm_or_ps(PairLanes(InterpXY{depths[2], depths[0]}), words), shown, key_hash, frame);
    ix.count = counts.edges;
    ix.ref_count = counts.refs;
}

void InterpEdgeInsertTriangle(const InterpPoint *previous, const InterpPoint *current, const InterpPoint *midpoints,
                              const float *depths, uint32_t record, int32_t key_x, int32_t key_y, int32_t visible) {
    if (g_interp_paths == INTERP_PATHS_FAST) {
        EdgeInsertTriangleFast(previous, current, midpoints, depths, record, key_x, key_y, visible);
        return;
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t a = k, b = (k + 1) % 3;
        InterpEdgeInsert(InterpXY{previous[a].x, previous[a].y}, InterpXY{previous[b].x, previous[b].y},
                         InterpXY{current[a].x, current[a].y}, InterpXY{current[b].x, current[b].y},
                         InterpXY{midpoints[a].x, midpoints[a].y}, InterpXY{midpoints[b].x, midpoints[b].y},
                         depths[a], depths[b], record, key_x, key_y, visible);
    }
}

void InterpClearFieldStamps(void) {
    g_field_generation[0]++;
    g_field_generation[1]++;
    g_edge_generation++;
    for (InterpFieldGrid &g : g_interp_field) {
        g.stamp = 0;
        g.count = 0;
        for (InterpBucket &b : g.buckets) b = InterpBucket{};
    }
    g_interp_edges.stamp = 0;
    g_interp_edges.count = g_interp_edges.ref_count = 0;
    for (InterpBucket &b : g_interp_edges.buckets) b = InterpBucket{};
}
