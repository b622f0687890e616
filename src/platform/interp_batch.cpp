// Frame interpolation's side of the renderer's batching: every primitive the
// renderer stages is committed to the batch and mirrored into the frame
// vertex archive (the midpoint picture's geometry); while interpolation is
// ready it is found by its identity, paired with its previous-frame self (or
// extrapolated, or classed new or replaced), placed half-way in the archive
// and recorded for the next frame: record, vertex store and drawing order,
// vertex field, edges, junctions and pending entries. In a file of its own so
// that only programs with the GPU draw batch link it.
#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_widescreen.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define INTERP_WIDE_COPIES 1
#endif

static const uint64_t kFnvBasis = 0xcbf29ce484222325ull;
static const uint64_t kFnvPrime = 0x100000001b3ull;
static const float kUntaggedReach = 32.0f;   // pixels an untagged record may move and pair
static const float kTaggedReach = 1024.0f;   // pixels a tagged record may move and pair
static const float kStoreMotionLimit = 384.0f;
static const float kOffscreen = -2048.0f;
static const double kCoverWidth = 8.0 * (double)INTERP_COVER_COLUMNS;  // pixels the coverage grid spans
static const double kCoverHeight = 8.0 * (double)INTERP_COVER_ROWS;

enum {
    FLAG_ATTRIBUTES = 1, // pair across attribute changes
    FLAG_MIDPOINT_ONLY = 2,
    FLAG_FRAME_ONLY = 4,
    FLAG_NO_VISIBLE_PREDECESSOR = 8,
};

// Work the recording does rarely or never on its usual path (switches read
// for the first time, debug colours, the probe, moved-away copies, the
// drawing view recomputed): out of line and away from the code that runs for
// every primitive. Not `cold`: GCC takes a call to a cold function for a path
// never run, and with it moves hot code that joins such a path (the raster
// calls after the drawing view) into the cold part too.
#define INTERP_RARE __attribute__((noinline, section(".text.unlikely")))

// The usual and the unusual outcome of a test on the recording's path, for
// the order of its code: the usual path runs straight through.
#define INTERP_USUALLY(x) __builtin_expect(!!(x), 1)
#define INTERP_SELDOM(x) __builtin_expect(!!(x), 0)

// --- switches --------------------------------------------------------------------

static int32_t g_debug_level = -1;
static int32_t g_size_culled = -1;

INTERP_RARE static void ReadDebugLevel(void) {
    const char *text = getenv("NUBO_INTERP_DEBUG");
    g_debug_level = text ? atoi(text) : 0;
    if (g_debug_level < 0) g_debug_level = 0;
}

static inline int32_t DebugLevel(void) {
    if (INTERP_SELDOM(g_debug_level < 0)) ReadDebugLevel();
    return g_debug_level;
}

INTERP_RARE static void ReadSizeCulled(void) {
    g_size_culled = InterpSwitchText(getenv("NUBO_INTERP_SIZE_CULLED")) ? 1 : 0;
}

static inline bool SizeCulledOn(void) {
    if (INTERP_SELDOM(g_size_culled < 0)) ReadSizeCulled();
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
    b.junction_count = keep;    InterpTrimLines(g_interp.committed);
}

// --- helpers ----------------------------------------------------------------------------

static void SetOffscreen(PsxVertex *v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        v[i].x = v[i].y = (int16_t)kOffscreen;
        v[i].precise_x = v[i].precise_y = kOffscreen;
        v[i].precise_depth = -1.0f;
    }
}

// The same where it is rare (a replaced primitive's copies move away on a
// usual path).
INTERP_RARE static void SetOffscreenRare(PsxVertex *v, uint32_t n) { SetOffscreen(v, n); }

INTERP_RARE static void SetColour(PsxVertex *v, uint32_t n, uint8_t r, uint8_t g, uint8_t b) {
    for (uint32_t i = 0; i < n; ++i) {
        v[i].r = r;
        v[i].g = g;
        v[i].b = b;
    }
}

// Inside the open range -1023..1022 (a finite number).
static bool InRange(float v) { return v > -1023.0f && v < 1022.0f; }

// All four inside it (compared together).
static inline bool InRange4(float a, float b, float c, float d) {
#if defined(__SSE2__)
    const __m128 v = _mm_setr_ps(a, b, c, d);
    return _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(v, _mm_set1_ps(-1023.0f)), _mm_cmplt_ps(v, _mm_set1_ps(1022.0f)))) ==
           15;
#else
    return InRange(a) && InRange(b) && InRange(c) && InRange(d);
#endif
}

// Copies n bytes, at least one T and at most two, as two copies of T that
// overlap where n is less than two.
template <typename T>
static inline void CopyOverlapping(char *d, const char *s, uint32_t n) {
    T a, b;
    memcpy(&a, s, sizeof a);
    memcpy(&b, s + n - sizeof b, sizeof b);
    memcpy(d, &a, sizeof a);
    memcpy(d + n - sizeof b, &b, sizeof b);
}

// Copies a few words (bytes a multiple of 4): sixteen bytes at a time, the
// last block overlapping its neighbour; the library's copy of a length known
// only at run time costs a call and a dispatch.
static inline void CopyWords(void *to, const void *from, uint32_t bytes) {
    char *d = static_cast<char *>(to);
    const char *s = static_cast<const char *>(from);
#if defined(__SSE2__)
    if (bytes >= 16) {
        uint32_t k = 0;
        for (; k + 16 <= bytes; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + k), _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k)));
        if (k < bytes)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + bytes - 16),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + bytes - 16)));
        return;
    }
#else
    // Whole 8-byte words first, so that the copies below cover the rest.
    for (; bytes > 16; bytes -= 8, d += 8, s += 8) memcpy(d, s, 8);
#endif
    if (bytes >= 8)
        CopyOverlapping<uint64_t>(d, s, bytes);
    else if (bytes >= 4)
        memcpy(d, s, 4);
}

// Copies n of a primitive's values (at most INTERP_MAX_VERTICES) by a copy of
// fixed size for each count: no loop, no tail.
template <typename T>
static inline void CopyFew(T *to, const T *from, uint32_t n) {
    static_assert(INTERP_MAX_VERTICES == 6, "a copy for each count");
    switch (n) {
    case 1: memcpy(to, from, 1 * sizeof(T)); break;
    case 2: memcpy(to, from, 2 * sizeof(T)); break;
    case 3: memcpy(to, from, 3 * sizeof(T)); break;
    case 4: memcpy(to, from, 4 * sizeof(T)); break;
    case 5: memcpy(to, from, 5 * sizeof(T)); break;
    case 6: memcpy(to, from, 6 * sizeof(T)); break;
    default: break;
    }
}

// Copies n points (at most INTERP_MAX_VERTICES) a point at a time, its x and
// y as one 8-byte word and its w apart: as the call's points are written
// (a read over several narrower stores waits until they have all reached
// the cache, where a read inside one store is served by it).
static inline void CopyPoints(InterpPoint *to, const InterpPoint *from, uint32_t n) {
    static_assert(INTERP_MAX_VERTICES == 6 && sizeof(InterpPoint) == 12, "a copy for each count; x and y are 8 bytes");
    switch (n) {
    case 6: memcpy(&to[5].x, &from[5].x, 8); to[5].w = from[5].w; [[fallthrough]];
    case 5: memcpy(&to[4].x, &from[4].x, 8); to[4].w = from[4].w; [[fallthrough]];
    case 4: memcpy(&to[3].x, &from[3].x, 8); to[3].w = from[3].w; [[fallthrough]];
    case 3: memcpy(&to[2].x, &from[2].x, 8); to[2].w = from[2].w; [[fallthrough]];
    case 2: memcpy(&to[1].x, &from[1].x, 8); to[1].w = from[1].w; [[fallthrough]];
    case 1: memcpy(&to[0].x, &from[0].x, 8); to[0].w = from[0].w; break;
    default: break;
    }
}

// Copies a short byte list (at most 8 bytes) by two overlapping copies of
// fixed size.
static inline void CopyBytes(uint8_t *to, const uint8_t *from, uint32_t n) {
    char *d = reinterpret_cast<char *>(to);
    const char *s = reinterpret_cast<const char *>(from);
    if (n >= 4)
        CopyOverlapping<uint32_t>(d, s, n);
    else if (n >= 2)
        CopyOverlapping<uint16_t>(d, s, n);
    else if (n == 1)
        to[0] = from[0];
}

// The archive copies of a primitive's staged vertices. A copy keeps its
// precise depth only where the precise positions are in use and the vertex
// is marked with a positive one; every other copy gets -1 (none). With
// kSpare the vertices also go unchanged to spare (the place the vertex store
// would give them): each block is read once for both.
template <bool kPrecise, bool kSpare>
__attribute__((noinline)) static void CopyToArchive(PsxVertex *to, PsxVertex *spare, const PsxVertex *from,
                                                     uint32_t n) {
#if defined(__SSE2__)
    static_assert(sizeof(PsxVertex) % 16 == 0 && offsetof(PsxVertex, precise_depth) % 16 == 0,
                  "the precise depth is the first word of a 16-byte block");
    const size_t depth_block = offsetof(PsxVertex, precise_depth);
    const __m128 none = _mm_set_ss(-1.0f);
    char *d = reinterpret_cast<char *>(to), *e = reinterpret_cast<char *>(spare);
    const char *s = reinterpret_cast<const char *>(from);
    for (uint32_t i = 0; i < n; ++i, d += sizeof(PsxVertex), s += sizeof(PsxVertex)) {
        const bool keep = kPrecise && (from[i].page_attr & PAGE_ATTR_PRECISE) && from[i].precise_depth > 0.0f;
#pragma GCC unroll 16
        for (size_t k = 0; k < sizeof(PsxVertex); k += 16) {
            const __m128 block = _mm_loadu_ps(reinterpret_cast<const float *>(s + k));
            if (kSpare) _mm_storeu_ps(reinterpret_cast<float *>(e + k), block);
            _mm_storeu_ps(reinterpret_cast<float *>(d + k),
                          k != depth_block || keep ? block : _mm_move_ss(block, none));
        }
        if (kSpare) e += sizeof(PsxVertex);
    }
#else
    memcpy(to, from, (size_t)n * sizeof(PsxVertex));
    if (kSpare) memcpy(spare, from, (size_t)n * sizeof(PsxVertex));
    for (uint32_t i = 0; i < n; ++i) {
        const bool keep = kPrecise && (to[i].page_attr & PAGE_ATTR_PRECISE) && to[i].precise_depth > 0.0f;
        if (!keep) to[i].precise_depth = -1.0f;
    }
#endif
}

#if defined(INTERP_WIDE_COPIES)
// The same with 32-byte blocks, for machines with AVX: half the loads and
// stores. Out of line, so that the rest of the push keeps its plain
// instructions.
template <bool kPrecise, bool kSpare>
__attribute__((target("avx"), noinline, hot)) static void CopyToArchiveWide(PsxVertex *to, PsxVertex *spare,
                                                                            const PsxVertex *from, uint32_t n) {
    static_assert(sizeof(PsxVertex) % 32 == 0, "a vertex is whole 32-byte blocks");
    const size_t depth_block = offsetof(PsxVertex, precise_depth) & ~(size_t)31;
    const int depth_lane = 1 << ((offsetof(PsxVertex, precise_depth) & 31) / 4);
    const __m256 none = _mm256_set1_ps(-1.0f);
    char *d = reinterpret_cast<char *>(to), *e = reinterpret_cast<char *>(spare);
    const char *s = reinterpret_cast<const char *>(from);
    for (uint32_t i = 0; i < n; ++i, d += sizeof(PsxVertex), s += sizeof(PsxVertex)) {
        const bool keep = kPrecise && (from[i].page_attr & PAGE_ATTR_PRECISE) && from[i].precise_depth > 0.0f;
#pragma GCC unroll 8
        for (size_t k = 0; k < sizeof(PsxVertex); k += 32) {
            const __m256 block = _mm256_loadu_ps(reinterpret_cast<const float *>(s + k));
            if (kSpare) _mm256_storeu_ps(reinterpret_cast<float *>(e + k), block);
            _mm256_storeu_ps(reinterpret_cast<float *>(d + k),
                             k != depth_block || keep ? block : _mm256_blend_ps(block, none, depth_lane));
        }
        if (kSpare) e += sizeof(PsxVertex);
    }
}

// Whether this machine takes the 32-byte copies (asked once), and whether
// they are in use.
static const bool g_wide_copies_supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
static bool g_wide_copies = g_wide_copies_supported;
#endif

void InterpBatchUseWideCopies(bool wide) {
#if defined(INTERP_WIDE_COPIES)
    g_wide_copies = wide && g_wide_copies_supported;
#else
    (void)wide;
#endif
}

// The archive copies (and the spare ones) by the widest copy the machine has.
template <bool kPrecise, bool kSpare>
static inline void CopyToArchiveBest(PsxVertex *to, PsxVertex *spare, const PsxVertex *from, uint32_t n) {
#if defined(INTERP_WIDE_COPIES)
    if (g_wide_copies) return CopyToArchiveWide<kPrecise, kSpare>(to, spare, from, n);
#endif
    CopyToArchive<kPrecise, kSpare>(to, spare, from, n);
}

// Asks for the lines of n vertices' bytes a little past next (where the
// copies of the primitives a few calls on will go), for writing: those
// copies then find their lines on the way in, not one at a time as each
// store misses. A place past the end of the array is only an address given
// to the cache (a prefetch never faults), not a pointer made.
// Up to four vertices the lines of four are asked for, straight through
// without a count to work out: the lines past a shorter shape's are the next
// shapes' (asked for again by their own calls, which costs only the
// instruction); past four the loop goes on.
static inline void PrefetchForCopies(const PsxVertex *next, uint32_t n) {
    static const uintptr_t kAhead = 2048; // bytes: about four primitives' copies
    static const uintptr_t kFour = 4 * sizeof(PsxVertex);
    const uintptr_t at = (uintptr_t)next + kAhead;
#pragma GCC unroll 16
    for (uintptr_t k = 0; k < kFour; k += 64) __builtin_prefetch(reinterpret_cast<const void *>(at + k), 1);
    const uintptr_t bytes = (uintptr_t)n * sizeof(PsxVertex);
    for (uintptr_t k = kFour; k < bytes; k += 64) __builtin_prefetch(reinterpret_cast<const void *>(at + k), 1);
}

// FNV-1a over the bytes (low byte first) of each textured vertex's u, v,
// clut and page words: the eight bytes from u on, read one by one (a byte
// load is the whole of a step's extraction).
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
#pragma GCC unroll 8
        for (uint32_t k = 0; k < 8; ++k) {
#if defined(__x86_64__)
            // A byte changes only the low byte of h: one instruction, with
            // the byte read from memory (the compiler would load and widen
            // it first).
            __asm__("xorb %1, %b0" : "+q"(h) : "m"(b[k]));
#else
            h ^= b[k];
#endif
            h *= kFnvPrime;
        }
    }
    return h;
}

static bool Within(const InterpPoint *p, const InterpPoint *q, uint32_t n, float reach) {
    for (uint32_t i = 0; i < n; ++i)
        if (!(fabsf(p[i].x - q[i].x) <= reach && fabsf(p[i].y - q[i].y) <= reach)) return false;
    return true;
}

static bool SamePositions(const InterpPoint *p, const InterpPoint *q, uint32_t n) {
    return memcmp(p, q, n * sizeof(InterpPoint)) == 0;
}

static void Triangles(uint32_t n, int32_t tri[2][3], int32_t *count) {
    static const int32_t kSecondQuad[3] = {2, 1, 3}, kSecondSix[3] = {3, 4, 5};
    tri[0][0] = 0;
    tri[0][1] = 1;
    tri[0][2] = 2;
    *count = n == 4 || n == 6 ? 2 : 1;
    if (*count == 2) memcpy(tri[1], n == 4 ? kSecondQuad : kSecondSix, sizeof tri[1]);
}

// A quarter or more of the sample points of the primitive's triangles lie on
// cells that this frame's ghosts cover.
static bool CoveredByGhosts(const InterpPoint *p, uint32_t n, const InterpDrawArea &area) {
    static const float kWeights[4][3] = {
        {1.0f / 3, 1.0f / 3, 1.0f / 3}, {0.6f, 0.2f, 0.2f}, {0.2f, 0.6f, 0.2f}, {0.2f, 0.2f, 0.6f}};
    uint16_t mark = (uint16_t)(g_interp.frame_number & 0xFFFF);
    if (mark == 0) mark = 1;
    int32_t tri[2][3], triangles = 0;
    Triangles(n, tri, &triangles);
    int32_t hits = 0;
    // The sample points in single precision (an eighth of one is exact).
    const float offset_x = (float)area.offset_x, offset_y = (float)area.offset_y;
    const float left = (float)area.left, top = (float)area.top;
#if defined(__SSE2__)
    // A triangle's four sample points at once, one to a lane, each lane
    // computing what the loop below computes for its point.
    const __m128 w0 = _mm_setr_ps(kWeights[0][0], kWeights[1][0], kWeights[2][0], kWeights[3][0]);
    const __m128 w1 = _mm_setr_ps(kWeights[0][1], kWeights[1][1], kWeights[2][1], kWeights[3][1]);
    const __m128 w2 = _mm_setr_ps(kWeights[0][2], kWeights[1][2], kWeights[2][2], kWeights[3][2]);
    const __m128 zero = _mm_setzero_ps(), width = _mm_set1_ps((float)kCoverWidth),
                 height = _mm_set1_ps((float)kCoverHeight), eighth = _mm_set1_ps(0.125f);
    for (int32_t t = 0; t < triangles; ++t) {
        const InterpPoint &a = p[tri[t][0]], &b = p[tri[t][1]], &c = p[tri[t][2]];
        __m128 x = _mm_add_ps(_mm_mul_ps(w0, _mm_set1_ps(a.x)), _mm_mul_ps(w1, _mm_set1_ps(b.x)));
        x = _mm_sub_ps(_mm_add_ps(_mm_add_ps(x, _mm_mul_ps(w2, _mm_set1_ps(c.x))), _mm_set1_ps(offset_x)),
                       _mm_set1_ps(left));
        __m128 y = _mm_add_ps(_mm_mul_ps(w0, _mm_set1_ps(a.y)), _mm_mul_ps(w1, _mm_set1_ps(b.y)));
        y = _mm_sub_ps(_mm_add_ps(_mm_add_ps(y, _mm_mul_ps(w2, _mm_set1_ps(c.y))), _mm_set1_ps(offset_y)),
                       _mm_set1_ps(top));
        const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, zero), _mm_cmpge_ps(y, zero)),
                                     _mm_and_ps(_mm_cmplt_ps(x, width), _mm_cmplt_ps(y, height)));
        int32_t lanes = _mm_movemask_ps(in);
        if (lanes == 0) continue;
        // Each lane's cell (the first cell for a lane outside, not counted).
        static_assert(INTERP_COVER_COLUMNS == 1 << 7, "a row of the grid is 128 cells");
        const __m128i column = _mm_cvttps_epi32(_mm_mul_ps(x, eighth)), row = _mm_cvttps_epi32(_mm_mul_ps(y, eighth));
        static_assert(INTERP_COVER_ROWS * INTERP_COVER_COLUMNS <= 0x10000, "a cell number is 16 bits");
        const __m128i cell = _mm_and_si128(_mm_castps_si128(in), _mm_add_epi32(_mm_slli_epi32(row, 7), column));
        // Each lane's grid word in the low half of its lane, compared with
        // the mark; the lanes inside that match are counted.
        const uint16_t *grid = &g_interp_coverage[0][0];
        __m128i words = _mm_cvtsi32_si128(grid[_mm_extract_epi16(cell, 0)]);
        words = _mm_insert_epi16(words, grid[_mm_extract_epi16(cell, 2)], 2);
        words = _mm_insert_epi16(words, grid[_mm_extract_epi16(cell, 4)], 4);
        words = _mm_insert_epi16(words, grid[_mm_extract_epi16(cell, 6)], 6);
        static const uint8_t kOnes[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
        hits += kOnes[lanes & _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(words, _mm_set1_epi32(mark))))];
    }
#else
    for (int32_t t = 0; t < triangles; ++t)
        for (const float *w : kWeights) {
            const InterpPoint &a = p[tri[t][0]], &b = p[tri[t][1]], &c = p[tri[t][2]];
            const float x = w[0] * a.x + w[1] * b.x + w[2] * c.x + offset_x - left;
            const float y = w[0] * a.y + w[1] * b.y + w[2] * c.y + offset_y - top;
            if (!(x >= 0.0f && y >= 0.0f && x < (float)kCoverWidth && y < (float)kCoverHeight)) continue;
            if (g_interp_coverage[(int32_t)(y * 0.125f)][(int32_t)(x * 0.125f)] == mark) hits++;
        }
#endif
    return hits * 4 >= 12 * triangles;
}

static double Area(const InterpDrawArea &area, const InterpPoint *p, uint32_t n) {
    if (n != 3 && n != 4 && n != 6) return 0.0;
    return InterpClippedAreaOf(area, p, (int32_t)n);
}

static void Count(int32_t group, const InterpDrawArea &area, const InterpPoint *p, uint32_t n) {
    g_interp.stats.count[group]++;
    g_interp.stats.area[group] += Area(area, p, n);
}

// --- lists --------------------------------------------------------------------------------

// Local index list of the primitive: false when it has more than 6 entries
// or one names a vertex outside it.
static bool LocalIndices(uint32_t first, uint32_t n, uint32_t ni, uint8_t out[INTERP_MAX_VERTICES]) {
    if (ni > INTERP_MAX_VERTICES) return false;
    // An index below first wraps far past n (first is a batch index, n at
    // most INTERP_MAX_VERTICES).
    const uint32_t *list = &g_batch.indices[g_batch.index_cursor];
#if defined(__SSE2__)
    if (INTERP_USUALLY(g_batch.index_cursor + 8 <= BATCH_MAX_INDICES)) {
        // Eight entries in lanes (those past ni left out by the mask), each
        // compared unsigned as a signed number with its top bit flipped; the
        // low bytes kept (a list that is the primitive's own has them all).
        const __m128i base = _mm_set1_epi32((int32_t)first), top = _mm_set1_epi32(INT32_MIN);
        const __m128i low = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(list)), base);
        const __m128i high = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(list + 4)), base);
        const __m128i bound = _mm_xor_si128(_mm_set1_epi32((int32_t)n), top);
        const __m128i inside = _mm_packs_epi32(_mm_cmplt_epi32(_mm_xor_si128(low, top), bound),
                                               _mm_cmplt_epi32(_mm_xor_si128(high, top), bound));
        const uint32_t wanted = (1u << (2 * ni)) - 1; // two mask bits a lane
        const bool own = (~(uint32_t)_mm_movemask_epi8(inside) & wanted) == 0;
        const __m128i words = _mm_packs_epi32(_mm_and_si128(low, _mm_set1_epi32(0xFF)),
                                              _mm_and_si128(high, _mm_set1_epi32(0xFF)));
        const __m128i bytes = _mm_packus_epi16(words, words);
        const uint32_t first_four = (uint32_t)_mm_cvtsi128_si32(bytes);
        const uint16_t last_two = (uint16_t)_mm_extract_epi16(bytes, 2);
        memcpy(out, &first_four, 4);
        memcpy(out + 4, &last_two, 2);
        return own;
    }
#endif
    bool own = true;
    for (uint32_t k = 0; k < ni; ++k) {
        const uint32_t local = list[k] - first;
        own = own & (local < n);
        out[k] = (uint8_t)local;
    }
    return own;
}

// The drawing view (offset, squeeze, centre, clip) as pending entries and the
// depth rasters carry it.
INTERP_RARE static void ComputeView(InterpDepthView *view) {
    SqueezeParams sq = {};
    FillSqueezeParams(&sq);
    view->offset_x = InterpOneWord(sq.offset_x);
    view->offset_y = InterpOneWord(sq.offset_y);
    view->squeeze = InterpOneWord(sq.squeeze);
    view->centre = InterpOneWord(sq.centre);
    view->clip_left = (float)InterpOneWord(sq.area[0]);
    view->clip_top = (float)InterpOneWord(sq.area[1]);
    view->clip_right = (float)InterpOneWord(sq.area[2]);
    view->clip_bottom = (float)InterpOneWord(sq.area[3]);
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
static inline __attribute__((always_inline)) const InterpDepthView *CurrentView(InterpDepthView *scratch) {
    if (INTERP_SELDOM(Nubo_VideoGetWidescreen())) {
        ComputeView(scratch);
        return scratch;
    }
    const DrawState &d = g_draw;
    // The picture's origin as InterpRegionOrigin gives it.
    const InterpSavedRegion &origin = g_interp.saved_region[g_interp.frame_number & 1];
    ViewCache &cache = g_view_cache;
#if defined(__SSE2__)
    static_assert(offsetof(DrawState, area_top) == offsetof(DrawState, area_left) + 4 &&
                      offsetof(DrawState, area_right) == offsetof(DrawState, area_left) + 8 &&
                      offsetof(DrawState, area_bottom) == offsetof(DrawState, area_left) + 12 &&
                      offsetof(DrawState, offset_y) == offsetof(DrawState, offset_x) + 4 &&
                      offsetof(InterpSavedRegion, row) == offsetof(InterpSavedRegion, x) + 4,
                  "the view's inputs come in pairs and fours");
    const __m128i area = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&d.area_left));
    const __m128i rest = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&d.offset_x)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&origin.x)));
    const __m128i same =
        _mm_and_si128(_mm_cmpeq_epi32(area, _mm_loadu_si128(reinterpret_cast<const __m128i *>(&cache.key[0]))),
                      _mm_cmpeq_epi32(rest, _mm_loadu_si128(reinterpret_cast<const __m128i *>(&cache.key[4]))));
    if (INTERP_USUALLY(cache.valid && _mm_movemask_epi8(same) == 0xFFFF)) return &cache.view;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&cache.key[0]), area);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&cache.key[4]), rest);
#else
    const int32_t key[8] = {d.area_left, d.area_top, d.area_right, d.area_bottom,
                            d.offset_x,  d.offset_y, origin.x,     origin.row};
    if (INTERP_USUALLY(cache.valid && memcmp(key, cache.key, sizeof key) == 0)) return &cache.view;
    memcpy(cache.key, key, sizeof key);
#endif
    ComputeView(&cache.view);
    cache.valid = true;
    return &cache.view;
}

static inline bool AppendPending(int32_t kind, uint32_t slot, uint32_t first_vertex, uint32_t n,
                          const InterpPoint *positions, const float *depths, const uint8_t *indices,
                          uint32_t index_count, int32_t key_x, int32_t key_y, const InterpDepthView *view) {
    InterpBatchSide &b = g_interp_batch;
    if (INTERP_SELDOM(b.pending_count >= INTERP_PENDING_ENTRIES)) {
        InterpEvict(INTERP_TABLE_PENDING);
        return false;
    }
    InterpPendingPrim &e = b.pending[b.pending_count++];
#if defined(__SSE2__)
    // Cleared by blocks up to the view (which is written whole below); the
    // library's clear of an entry this size is a string instruction with a
    // slow start.
    static_assert(offsetof(InterpPendingPrim, squeeze) == 96 && sizeof(InterpPendingPrim) == 132,
                  "a pending entry is six blocks, the view and one word");
    char *bytes = reinterpret_cast<char *>(&e);
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 6
    for (size_t k = 0; k < 96; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i *>(bytes + k), zero);
    memset(bytes + 128, 0, 4);
#else
    memset(&e, 0, sizeof e);
#endif
    e.record = slot;
    e.first_vertex = first_vertex;
    e.kind = (uint8_t)kind;
    e.vertex_count = (uint8_t)n;
    e.index_count = (uint8_t)index_count;
    CopyBytes(e.indices, indices, index_count);
    e.key_x = (int16_t)key_x;
    e.key_y = (int16_t)key_y;
    switch (n) { // x and y of each point, unrolled for each count
    case 6: memcpy(&e.position[5], &positions[5], sizeof(InterpXY)); [[fallthrough]];
    case 5: memcpy(&e.position[4], &positions[4], sizeof(InterpXY)); [[fallthrough]];
    case 4: memcpy(&e.position[3], &positions[3], sizeof(InterpXY)); [[fallthrough]];
    case 3: memcpy(&e.position[2], &positions[2], sizeof(InterpXY)); [[fallthrough]];
    case 2: memcpy(&e.position[1], &positions[1], sizeof(InterpXY)); [[fallthrough]];
    case 1: memcpy(&e.position[0], &positions[0], sizeof(InterpXY)); break;
    default: break;
    }
    CopyFew(e.depth, depths, n);
    static_assert(sizeof e.squeeze == sizeof *view && offsetof(InterpDepthView, clip_bottom) == 28,
                  "the entry keeps the view's eight words in their order");
    memcpy(e.squeeze, view, sizeof e.squeeze);
    return true;
}

INTERP_HOT bool InterpPendingAppend(int32_t kind, uint32_t slot, uint32_t first_vertex, uint32_t n,
                                    const InterpPoint *positions, const float *depths, const uint8_t *indices,
                                    uint32_t index_count, int32_t key_x, int32_t key_y) {
    InterpDepthView scratch;
    return AppendPending(kind, slot, first_vertex, n, positions, depths, indices, index_count, key_x, key_y,
                         CurrentView(&scratch));
}

// --- recording ------------------------------------------------------------------------------

// What one call found and decided.
struct Call {
    uint32_t n, ni;
    uint32_t first;          // batch index of the first vertex
    uint32_t archive_first;  // its archive index
    PsxVertex *staged;       // batch (real frame) copies
    PsxVertex *mirror;       // archive copies (null when the archive is full)
    PsxVertex *spare;        // copies at the vertex store's next place (null: none made)
    InterpDrawArea area;
    InterpPoint p[INTERP_MAX_VERTICES];
    float d[INTERP_MAX_VERTICES];
    uint64_t hash;
    int32_t slot;            // record, -1 untracked
    int32_t flags;
    bool tagged;
    bool staged_inside;      // every staged vertex lies inside -1023..1022
    const char *label;       // the call's class, for the probe
    uint32_t culled;         // triangles the renderer cut for the size limits (bit 0 first, bit 1 second)
    bool local_ok;           // the index list is the primitive's own (local holds it)
    uint8_t local[INTERP_MAX_VERTICES];
};

// The last identity key looked up, and the largest distance to the next one
// taken as the queue's step.
static uint64_t g_last_key;
static const uint64_t kQueueStepLimit = 256;

// The record an identity key leads to, or -1; the flags of its entry.
static int32_t Identity(uint64_t key, int32_t *flags) {
    *flags = 0;
    const InterpAddrEntry *e = InterpIdentityEntry(key);
    if (INTERP_SELDOM(!e || !InterpEntryLive(e->slot, e->serial))) return -1;
    // The rest of the record is read soon: its lines come in together.
    InterpPrefetchRecord(e->slot);
    if (g_interp_pairs[e->slot].tagged) *flags = e->flags;
    return (int32_t)e->slot;
}

__attribute__((noinline, hot)) static void StoreForGhosts(const Call &c, InterpRecord &r) {
    const uint32_t cur = g_interp.frame_number;
    if (c.n < 3 || c.n > 6 || c.ni < 3 || c.ni > 6) return;
    if (c.staged[0].a != 255 || c.staged[0].exact[3] != 0) return;
    if (!c.staged_inside) return;
    if (r.motion_frame == cur)
        for (uint32_t i = 0; i < c.n; ++i)
            if (fabsf(r.motion[i].dx) > kStoreMotionLimit || fabsf(r.motion[i].dy) > kStoreMotionLimit) return;
    if (!c.local_ok) return;
    const uint32_t parity = cur & 1;
    if (INTERP_SELDOM(g_interp.store_count[parity] + c.n > INTERP_STORE_VERTICES)) {
        InterpEvict(INTERP_TABLE_STORE);
        return;
    }
    if (INTERP_SELDOM(g_interp.order_count[parity] >= INTERP_ORDER_ENTRIES)) {
        InterpEvict(INTERP_TABLE_ORDER);
        return;
    }
    InterpBatchSide &b = g_interp_batch;
    PsxVertex *place = &b.store[parity][g_interp.store_count[parity]];
    // The staged vertices have not changed since the push copied them there.
    if (c.spare != place) InterpCopyVertices(place, c.staged, c.n);
    r.store_first = g_interp.store_count[parity];
    r.store_vertices = (uint8_t)c.n;
    r.store_indices = (uint8_t)c.ni;
    CopyBytes(r.store_index_list, c.local, c.ni);
#if defined(__SSE2__)
    // The four differences in lanes, each cut to its low 16 bits (shifted
    // up and back so that the narrowing pack keeps them as they are).
    static_assert(offsetof(InterpDrawArea, offset_y) == offsetof(InterpDrawArea, offset_x) + 4 &&
                      offsetof(InterpRecord, area_origin_y) == offsetof(InterpRecord, area_origin_x) + 2 &&
                      offsetof(InterpRecord, area_width) == offsetof(InterpRecord, area_origin_x) + 4 &&
                      offsetof(InterpRecord, area_height) == offsetof(InterpRecord, area_origin_x) + 6,
                  "the area's fields follow each other");
    const __m128i bounds = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&c.area.left));
    const __m128i ends = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&c.area.offset_x)),
                                            _mm_unpackhi_epi64(bounds, bounds));
    const __m128i starts = _mm_shuffle_epi32(bounds, _MM_SHUFFLE(1, 0, 1, 0));
    const __m128i differences = _mm_srai_epi32(_mm_slli_epi32(_mm_sub_epi32(ends, starts), 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(&r.area_origin_x), _mm_packs_epi32(differences, differences));
#else
    r.area_origin_x = (int16_t)(c.area.offset_x - c.area.left);
    r.area_origin_y = (int16_t)(c.area.offset_y - c.area.top);
    r.area_width = (int16_t)(c.area.right - c.area.left);
    r.area_height = (int16_t)(c.area.bottom - c.area.top);
#endif
    r.store_frame = cur;
    g_interp.store_count[parity] += c.n;
    b.order[parity][g_interp.order_count[parity]++] = (uint32_t)c.slot;
}

// Vertex field, edges and the junction entry of a pair placed half-way.
static void RecordPairGeometry(const Call &c, const InterpRecord &r, const InterpPoint *q, const float *e,
                               const InterpPoint *m) {
    const int32_t kx = c.area.offset_x, ky = c.area.offset_y;
    // The grids are apart: all of grid 0, then all of grid 1, records what
    // vertex by vertex would.
    uint32_t previous_numbers[INTERP_MAX_VERTICES], current_numbers[INTERP_MAX_VERTICES];
    InterpFieldInsertPair(c.n, q, e, c.p, c.d, kx, ky, m, previous_numbers, current_numbers);
    if (c.n != 3 && c.n != 6) return;
    const int32_t visible = (c.flags & FLAG_MIDPOINT_ONLY) ? 0 : 1;
    for (uint32_t t = 0; t < c.n; t += 3)
        InterpEdgeInsertTriangle(q + t, c.p + t, m + t, e + t, (uint32_t)c.slot, kx, ky, visible);
    InterpBatchSide &bs = g_interp_batch;
    if (INTERP_SELDOM(bs.junction_count >= INTERP_JUNCTION_ENTRIES)) {
        InterpEvict(INTERP_TABLE_JUNCTIONS);
        return;
    }
    InterpJunctionPrim &j = bs.junctions[bs.junction_count++];
#if defined(__SSE2__)
    // Cleared by 16-byte blocks and a last 8-byte one; the library's clear of
    // an entry this size is a string instruction with a slow start.
    static_assert(sizeof(InterpJunctionPrim) == 184, "a junction entry is 184 bytes");
    char *bytes = reinterpret_cast<char *>(&j);
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 12
    for (size_t k = 0; k < 176; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i *>(bytes + k), zero);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(bytes + 176), zero);
#else
    memset(&j, 0, sizeof j);
#endif
    j.record = (uint32_t)c.slot;
    j.first_vertex = c.archive_first;
    for (uint32_t i = 0; i < c.n; ++i) {
        j.field[i][0] = previous_numbers[i];
        j.field[i][1] = current_numbers[i];
    }
    j.vertex_count = (uint8_t)c.n;
    j.key_x = (int16_t)kx;
    j.key_y = (int16_t)ky;
    j.visible = (uint8_t)visible;
    for (uint32_t i = 0; i < c.n; ++i) {
        j.previous[i] = InterpXY{q[i].x, q[i].y};
        j.current[i] = InterpXY{c.p[i].x, c.p[i].y};
        j.depth[i] = c.d[i];
    }
    (void)r;
}

// With NUBO_INTERP_SIZE_CULLED on, a primitive of 3 or 6 vertices that the
// renderer cut for the console's size limits (and that is not drawn in the
// real frame only) keeps a motion only when every one of its triangles was
// drawable in both frames: not cut now, and its previous positions spanning
// less than 1024 in x and 512 in y. With the switch off the cut marks change
// nothing.
INTERP_RARE static bool TrianglesDrawable(const Call &c, const InterpPoint *q) {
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

static inline bool MotionMeasurable(const Call &c, const InterpPoint *q, uint32_t f) {
    if (INTERP_USUALLY(!SizeCulledOn() || (c.n != 3 && c.n != 6) || (f & FLAG_FRAME_ONLY) || (c.culled & 3) == 0))
        return true;
    return TrianglesDrawable(c, q);
}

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

#if defined(__SSE2__)
// Four vertices' midpoint values, one to a lane: position, archived depth
// and motion.
struct PairLanes4 {
    alignas(16) float x[4], y[4], w[4], depth[4], dx[4], dy[4];
};

// The x, y and w of four points laid one after the other (three blocks).
static inline void PointLanes4(const float *f, __m128 *x, __m128 *y, __m128 *w) {
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    // a = x0 y0 w0 x1, b = y1 w1 x2 y2, c = w2 x3 y3 w3
    *x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    *y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)),
                        _MM_SHUFFLE(2, 0, 2, 0));
    *w = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), c, _MM_SHUFFLE(3, 0, 2, 0));
}

// PlacePair's values for the first k (1 to 4) of a pair's vertices (current
// points p and depths d, previous points q and depths e), by the same
// operations in the same order as its loop, in lanes: a vertex's depth case
// or its half-way case chosen by mask. The call's lanes from k on read
// zeros (its arrays may hold unset words there, and an unset word may be a
// denormal that the divisions would take the slow way); the record's hold
// earlier positions and depths.
static inline void PairLanesOf(const float *p, const float *q, const float *d, const float *e, uint32_t k,
                               PairLanes4 *out) {
    const __m128 used = _mm_castsi128_ps(_mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32((int32_t)k)));
    __m128 px, py, pw, qx, qy, qw;
    PointLanes4(p, &px, &py, &pw);
    PointLanes4(q, &qx, &qy, &qw);
    px = _mm_and_ps(px, used);
    py = _mm_and_ps(py, used);
    pw = _mm_and_ps(pw, used);
    const __m128 di = _mm_and_ps(_mm_loadu_ps(d), used), ei = _mm_loadu_ps(e);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f);
    const __m128 low = _mm_set1_ps(-1023.0f), high = _mm_set1_ps(1022.0f);
    const __m128 known_d = _mm_cmpgt_ps(di, zero), known_e = _mm_cmpgt_ps(ei, zero);
    const __m128 both = _mm_and_ps(known_d, known_e);
    const __m128 in = _mm_and_ps(
        _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(px, low), _mm_cmplt_ps(px, high)),
                   _mm_and_ps(_mm_cmpgt_ps(py, low), _mm_cmplt_ps(py, high))),
        _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(qx, low), _mm_cmplt_ps(qx, high)),
                   _mm_and_ps(_mm_cmpgt_ps(qy, low), _mm_cmplt_ps(qy, high))));
    const __m128 by_depth = _mm_and_ps(both, in);
    const __m128 sum = _mm_add_ps(di, ei); // di + ei and ei + di alike
    const __m128 a = _mm_div_ps(di, sum), rest = _mm_sub_ps(one, a);
    const __m128 harmonic = _mm_div_ps(two, _mm_add_ps(_mm_div_ps(one, pw), _mm_div_ps(one, qw)));
    const __m128 mean = _mm_mul_ps(sum, half);
    const __m128 at_most_one = _mm_or_ps(_mm_cmple_ps(pw, one), _mm_cmple_ps(qw, one));
    const __m128 depth_w = _mm_or_ps(_mm_and_ps(at_most_one, harmonic), _mm_andnot_ps(at_most_one, mean));
    const __m128 depth_x = _mm_add_ps(_mm_mul_ps(a, px), _mm_mul_ps(rest, qx));
    const __m128 depth_y = _mm_add_ps(_mm_mul_ps(a, py), _mm_mul_ps(rest, qy));
    const __m128 mid_x = _mm_mul_ps(_mm_add_ps(px, qx), half), mid_y = _mm_mul_ps(_mm_add_ps(py, qy), half);
    _mm_store_ps(out->x, _mm_or_ps(_mm_and_ps(by_depth, depth_x), _mm_andnot_ps(by_depth, mid_x)));
    _mm_store_ps(out->y, _mm_or_ps(_mm_and_ps(by_depth, depth_y), _mm_andnot_ps(by_depth, mid_y)));
    _mm_store_ps(out->w, _mm_or_ps(_mm_and_ps(by_depth, depth_w), _mm_andnot_ps(by_depth, harmonic)));
    const __m128 one_known = _mm_or_ps(_mm_and_ps(known_e, ei), _mm_andnot_ps(known_e, di));
    _mm_store_ps(out->depth, _mm_or_ps(_mm_and_ps(both, mean), _mm_andnot_ps(both, one_known)));
    _mm_store_ps(out->dx, _mm_sub_ps(px, qx));
    _mm_store_ps(out->dy, _mm_sub_ps(py, qy));
}
#endif

// Vertex i's midpoint position at: into m, the record and the archive copy's
// precise position (when there is an archive copy). One value for all three:
// GCC 12 at -O3 once copied m[i] into the record before m[i].y was set.
static inline void KeepMidpoint(InterpRecord &r, PsxVertex *mirror, InterpPoint *m, uint32_t i, InterpPoint at) {
    m[i] = at;
    r.midpoint[i] = at;
    if (mirror) {
        mirror[i].precise_x = at.x;
        mirror[i].precise_y = at.y;
        mirror[i].precise_depth = at.w;
    }
}

// A pair's midpoint: each vertex placed between its two positions by their
// depths where both are known and in range, else half-way; the midpoint
// depths archived; the record's midpoint, and the archive copies' precise
// positions (when there are archive copies). With motion the record's
// motion is measured on the way.
static void PlacePair(const Call &c, InterpRecord &r, const InterpPoint *q, const float *e, InterpPoint *m,
                      bool motion) {
    PsxVertex *const mirror = c.mirror;
    // The vertices whose depths the archive keeps.
    const uint32_t limit = !mirror || c.first >= INTERP_DEPTH_ARCHIVE_LIMIT ? 0 : INTERP_DEPTH_ARCHIVE_LIMIT - c.first;
    float *const depths = &g_interp_batch.depth[c.archive_first];
    uint32_t i = 0;
#if defined(__SSE2__)
    {
        // The first four vertices at once, one to a lane, each lane
        // computing what the loop below computes for its vertex (both of its
        // cases, the lane's own kept); lanes past n are not kept.
        static_assert(sizeof(InterpPoint) == 12 && INTERP_MAX_VERTICES >= 4, "four points are three blocks");
        const uint32_t k = c.n < 4 ? c.n : 4;
        PairLanes4 v;
        PairLanesOf(&c.p[0].x, &q[0].x, c.d, e, k, &v);
        for (; i < k; ++i) {
            if (i < limit) depths[i] = v.depth[i];
            KeepMidpoint(r, mirror, m, i, InterpPoint{v.x[i], v.y[i], v.w[i]});
            if (motion) r.motion[i] = InterpMotion{v.dx[i], v.dy[i]};
        }
    }
#endif
    for (; i < c.n; ++i) {
        const InterpPoint &p = c.p[i], &o = q[i];
        const float di = c.d[i], ei = e[i];
        InterpPoint at;
        if (di > 0.0f && ei > 0.0f && InRange4(p.x, p.y, o.x, o.y)) {
            const float a = di / (di + ei);
            at.x = a * p.x + (1.0f - a) * o.x;
            at.y = a * p.y + (1.0f - a) * o.y;
            at.w = p.w <= 1.0f || o.w <= 1.0f ? 2.0f / (1.0f / p.w + 1.0f / o.w) : (ei + di) * 0.5f;
        } else {
            at.x = (p.x + o.x) * 0.5f;
            at.y = (p.y + o.y) * 0.5f;
            at.w = 2.0f / (1.0f / o.w + 1.0f / p.w);
        }
        if (i < limit) depths[i] = di > 0.0f && ei > 0.0f ? (ei + di) * 0.5f : ei > 0.0f ? ei : di;
        KeepMidpoint(r, mirror, m, i, at);
        if (motion) r.motion[i] = InterpMotion{p.x - o.x, p.y - o.y};
    }
    r.midpoint_valid = 1;
}

// A tagged primitive drawn again at its place in this frame takes the first
// draw's placement; the probe names it by that.
INTERP_RARE static void RepeatFirstDraw(Call &c, const InterpRecord &r, uint32_t f) {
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

// An extrapolated primitive's midpoint: its previous positions moved by t of
// the measured motion, with the previous depths archived; the record's
// midpoint and the archive copies' precise positions (when there are
// archive copies).
INTERP_RARE static void PlaceExtrapolated(const Call &c, InterpRecord &r, const InterpPoint *q, const float *e,
                                          float t, InterpPoint *m) {
    for (uint32_t i = 0; i < c.n; ++i) {
        if (c.mirror && c.first + i < INTERP_DEPTH_ARCHIVE_LIMIT) g_interp_batch.depth[c.archive_first + i] = e[i];
        KeepMidpoint(r, c.mirror, m, i, InterpPoint{q[i].x + t * r.motion[i].dx, q[i].y + t * r.motion[i].dy, q[i].w});
    }
    r.midpoint_valid = 1;
}

// A camera-layer primitive's midpoint: its positions moved by half the
// camera's shift.
INTERP_RARE static void PlaceCamera(const Call &c, InterpRecord &r, InterpPoint *m) {
    for (uint32_t i = 0; i < c.n; ++i)
        KeepMidpoint(r, c.mirror, m, i,
                     InterpPoint{c.p[i].x + g_interp.shift_half_x, c.p[i].y + g_interp.shift_half_y, c.p[i].w});
    r.midpoint_valid = 1;
}

// Decides, places and records one tracked primitive; answers whether a
// pending entry was made for it. Inline in the push (its one caller): the
// call, its saved registers and the call's record kept in memory cost more
// than the code it shares, now that its rare parts are out of line.
static inline bool Track(Call &c) {
    const uint32_t cur = g_interp.frame_number;
    InterpRecord &r = g_interp_pairs[c.slot];
    const uint32_t f = (uint32_t)c.flags;
    const bool last_frame = r.last_frame != 0 && (uint64_t)r.last_frame + 1 == cur;
    // The previous frame's positions and depths; the record takes this
    // frame's only after their last use.
    const InterpPoint *q = r.position;
    const float *e = r.depth;
    // A likely pair's field buckets come in while it is classed and placed.
    if (last_frame && c.n == r.vertex_count) InterpFieldPrefetchPair(c.n, q, c.p, c.area.offset_x, c.area.offset_y);
    g_interp.tracked_primitives++;
    // Ghosts that followed this primitive in the previous frame follow it again.
    if (r.tagged && r.chain_frame == cur && r.ghost_chain != 0) g_interp.ghost_chain_next = (uint32_t)c.slot + 1;

    // A second draw at the same place in one frame repeats the first.
    if (INTERP_SELDOM(c.tagged && r.last_frame == cur && c.n == r.vertex_count &&
                      SamePositions(c.p, r.position, c.n))) {
        RepeatFirstDraw(c, r, f);
        return false;
    }

    Outcome out = OUT_NEW;
    float t = 0.0f;
    const bool same_attributes = c.n == r.vertex_count && ((f & FLAG_ATTRIBUTES) || r.attribute_hash == c.hash);
    if (!c.tagged) {
        if (last_frame && c.n == r.vertex_count && r.attribute_hash == c.hash && Within(c.p, q, c.n, kUntaggedReach))
            out = OUT_PAIR;
        else
            out = last_frame ? OUT_UNPAIRED : OUT_NEW;
    } else if (last_frame && r.last_frame != cur) {
        bool candidate = same_attributes;
        if (f & FLAG_MIDPOINT_ONLY) candidate = candidate && !r.hidden && !(f & FLAG_NO_VISIBLE_PREDECESSOR);
        const bool outside = !c.staged_inside;
        if (outside || (f & FLAG_MIDPOINT_ONLY)) g_interp.candidates++;
        const bool measured = r.motion_frame == r.last_frame && r.motion_frame != 0;
        if (candidate && Within(c.p, q, c.n, kTaggedReach)) {
            out = OUT_PAIR;
        } else if (!r.hidden && same_attributes && ((f & FLAG_MIDPOINT_ONLY) || (outside && measured))) {
            out = OUT_EXTRAPOLATED;
            t = measured ? 0.5f : 0.0f;
        } else {
            out = (f & FLAG_MIDPOINT_ONLY) ? OUT_HIDDEN : OUT_UNPAIRED;
        }
    } else if (!(f & FLAG_FRAME_ONLY) && InterpGhostsOn() && (c.n == 3 || c.n == 4 || c.n == 6) &&
               CoveredByGhosts(c.p, c.n, c.area)) {
        out = OUT_REPLACED;
    }
    if (INTERP_SELDOM(r.camera_layer && g_interp.shift_active && out != OUT_REPLACED)) out = OUT_CAMERA;
    c.label = ClassName(out, c.tagged);

    // Statistics group.
    if (out == OUT_REPLACED)
        Count(INTERP_CLASS_REPLACED, c.area, c.p, c.n);
    else if (f & FLAG_FRAME_ONLY)
        Count(INTERP_CLASS_FRAMEONLY, c.area, c.p, c.n);
    else if (out == OUT_PAIR || out == OUT_EXTRAPOLATED || out == OUT_CAMERA)
        Count(INTERP_CLASS_PAIRED, c.area, c.p, c.n);
    else if (f & FLAG_MIDPOINT_ONLY)
        Count(INTERP_CLASS_MIDONLY, c.area, c.p, c.n);
    else
        Count(last_frame ? INTERP_CLASS_MISMATCH : INTERP_CLASS_NEW, c.area, c.p, c.n);
    if (out == OUT_PAIR) g_interp.pairs++;

    // Midpoint placement.
    InterpPoint m[INTERP_MAX_VERTICES];
    // A pair shown in the real frame measures its motion for the next frame.
    const bool motion = out == OUT_PAIR && !(f & FLAG_MIDPOINT_ONLY) && MotionMeasurable(c, q, f);
    if (out == OUT_PAIR)
        PlacePair(c, r, q, e, m, motion);
    else if (out == OUT_EXTRAPOLATED)
        PlaceExtrapolated(c, r, q, e, t, m);
    else if (out == OUT_CAMERA)
        PlaceCamera(c, r, m);
    else
        r.midpoint_valid = 0;
    if (c.mirror && ((f & FLAG_FRAME_ONLY) || out == OUT_REPLACED)) SetOffscreen(c.mirror, c.n);
    if (INTERP_SELDOM(f & FLAG_MIDPOINT_ONLY)) SetOffscreenRare(c.staged, c.n);
    if ((out == OUT_EXTRAPOLATED || out == OUT_CAMERA) && !(f & FLAG_FRAME_ONLY)) g_interp.motion_placed++;
    if (INTERP_SELDOM(DebugLevel() >= 1 && c.mirror && out != OUT_PAIR && out != OUT_EXTRAPOLATED))
        SetColour(c.mirror, c.n, 255, 0, 255);

    // Vertex field, edges and junctions of a pair shown in the midpoint.
    if (out == OUT_PAIR && !(f & FLAG_FRAME_ONLY)) RecordPairGeometry(c, r, q, e, m);

    // Pending entries.
    bool pending = false;
    if (c.tagged && !last_frame && out == OUT_NEW && !(f & (FLAG_MIDPOINT_ONLY | FLAG_FRAME_ONLY))) {
        bool in = true;
        for (uint32_t i = 0; i < c.n; ++i) in = in && InRange(c.p[i].x) && InRange(c.p[i].y);
        if (in && c.local_ok)
            pending = InterpPendingAppend(1, (uint32_t)c.slot, c.archive_first, c.n, c.p, c.d, c.local, c.ni,
                                          c.area.offset_x, c.area.offset_y);
    } else if (out == OUT_EXTRAPOLATED && !(f & FLAG_FRAME_ONLY)) {
        bool in = true;
        for (uint32_t i = 0; i < c.n; ++i) in = in && InRange(q[i].x) && InRange(q[i].y);
        if (in && c.local_ok)
            pending = InterpPendingAppend(0, (uint32_t)c.slot, c.archive_first, c.n, q, e, c.local, c.ni,
                                          c.area.offset_x, c.area.offset_y);
    }

    // The record for the next frame.
    r.motion_frame = motion ? cur : 0;
    CopyPoints(r.position, c.p, c.n);
    CopyFew(r.depth, c.d, c.n);
    r.last_frame = cur;
    r.vertex_count = c.n;
    r.attribute_hash = c.hash;
    r.hidden = (f & FLAG_MIDPOINT_ONLY) ? 1 : 0;

    // Vertex store and drawing order.
    if (r.tagged && !(f & FLAG_MIDPOINT_ONLY) && InterpGhostsOn() && r.store_frame != cur) StoreForGhosts(c, r);
    return pending;
}

// The positions, depths and range of a call's staged vertices where the
// precise positions are in use: a marked vertex's precise position when its
// depth is positive and all three are finite, else its staged position (half
// a pixel in for a marked vertex; adding 0 to a whole number changes
// nothing).
__attribute__((noinline)) static void PrecisePositions(Call &c, float half) {
    const float *staged_depth = &g_batch.depth_mirror[c.first];
    bool inside = true;
    for (uint32_t i = 0; i < c.n; ++i) {
        const PsxVertex &v = c.staged[i];
        const bool marked = (v.page_attr & PAGE_ATTR_PRECISE) != 0;
        if (marked && v.precise_depth > 0.0f && isfinite(v.precise_x) && isfinite(v.precise_y) &&
            isfinite(v.precise_depth)) {
            c.p[i] = InterpPoint{v.precise_x, v.precise_y, v.precise_depth};
        } else {
            const float offset = marked ? half : 0.0f;
            c.p[i] = InterpPoint{(float)v.x + offset, (float)v.y + offset, 1.0f};
        }
        inside = inside & (v.x >= -1023) & (v.x <= 1022) & (v.y >= -1023) & (v.y <= 1022);
        // Positive and finite, else unknown (0).
        const float depth = staged_depth[i];
        c.d[i] = depth > 0.0f && depth < INFINITY ? depth : 0.0f;
    }
    c.staged_inside = inside;
}

// The same without precise positions: every vertex at its staged position,
// a marked one half a pixel in. Both coordinates of a vertex are converted
// together and its range is tested on the 16-bit pair; the depths go four
// at a time where the batch has the room to read them.
static void StagedPositions(Call &c, float half) {
    const uint32_t n = c.n;
    const float *staged_depth = &g_batch.depth_mirror[c.first];
    uint32_t marks = 0;
#if defined(__SSE2__)
    static_assert(offsetof(PsxVertex, y) == offsetof(PsxVertex, x) + 2, "x and y are one 32-bit word");
    // x + 1023 and y + 1023 as unsigned 16-bit numbers: above 2045 when
    // outside -1023..1022.
    const __m128i bias = _mm_set1_epi16(1023), span = _mm_set1_epi16(2045);
    __m128i outside = _mm_setzero_si128();
    for (uint32_t i = 0; i < n; ++i) {
        const PsxVertex &v = c.staged[i];
        int32_t word;
        memcpy(&word, &v.x, sizeof word);
        const __m128i xy = _mm_cvtsi32_si128(word);
        outside = _mm_or_si128(outside, _mm_subs_epu16(_mm_add_epi16(xy, bias), span));
        const __m128 f = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(xy, xy), 16));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(&c.p[i].x), _mm_castps_si128(f));
        c.p[i].w = 1.0f;
        marks |= v.page_attr;
    }
    c.staged_inside = _mm_cvtsi128_si32(outside) == 0;
    if (INTERP_USUALLY(c.first + 8 <= BATCH_MAX_VERTICES && n <= INTERP_MAX_VERTICES)) {
        const __m128 zero = _mm_setzero_ps(), infinity = _mm_set1_ps(INFINITY);
        __m128 d = _mm_loadu_ps(staged_depth);
        _mm_storeu_ps(c.d, _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(d, zero), _mm_cmplt_ps(d, infinity)), d));
        if (n > 4) {
            d = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(staged_depth + 4)));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(&c.d[4]),
                             _mm_castps_si128(_mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(d, zero), _mm_cmplt_ps(d, infinity)), d)));
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            const float depth = staged_depth[i];
            c.d[i] = depth > 0.0f && depth < INFINITY ? depth : 0.0f;
        }
    }
#else
    bool inside = true;
    for (uint32_t i = 0; i < n; ++i) {
        const PsxVertex &v = c.staged[i];
        c.p[i] = InterpPoint{(float)v.x, (float)v.y, 1.0f};
        inside = inside & (v.x >= -1023) & (v.x <= 1022) & (v.y >= -1023) & (v.y <= 1022);
        marks |= v.page_attr;
        const float depth = staged_depth[i];
        c.d[i] = depth > 0.0f && depth < INFINITY ? depth : 0.0f;
    }
    c.staged_inside = inside;
#endif
    if (half != 0.0f && (marks & PAGE_ATTR_PRECISE))
        for (uint32_t i = 0; i < n; ++i)
            if (c.staged[i].page_attr & PAGE_ATTR_PRECISE)
                c.p[i] = InterpPoint{(float)c.staged[i].x + half, (float)c.staged[i].y + half, 1.0f};
}

INTERP_RARE static void LogProbe(const Call &c) {
    InterpProbeLog(g_current_packet, c.staged, c.mirror, c.n, c.label, c.slot < 0 ? 0 : g_interp_pairs[c.slot].tag, 0,
                   &g_batch.depth_mirror[c.first]);
}

INTERP_HOT void InterpPushPrim(uint32_t vertices, uint32_t indices) {
    InterpBatchSide &b = g_interp_batch;
    // What every path reads starts set; what only a tracked primitive's
    // path reads (area, identity, flags, positions, depths, range, hash, cut
    // marks) is written on that path before Track reads it.
    Call c;
    c.n = vertices;
    c.ni = indices;
    c.first = g_batch.vertex_cursor;
    c.archive_first = g_interp.committed + c.first;
    c.staged = &g_batch.vertices[c.first];
    c.mirror = nullptr;
    c.spare = nullptr;
    c.slot = 0;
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
    // The identity first: its table entry and then its record come in from
    // memory while the vertices are copied.
    if (INTERP_USUALLY(pairing)) {
        const uint64_t key = (uint64_t)(uintptr_t)g_current_packet;
        c.slot = Identity(key, &c.flags);
        // The renderer's packets follow each other in its queue, often at
        // the same distance: the record of the packet that distance on is
        // asked for now, a primitive ahead of its push.
        const uint64_t step = key - g_last_key;
        g_last_key = key;
        if (INTERP_USUALLY(step - 1 < kQueueStepLimit)) InterpPrefetchQueuedRecord(key + step);
    }
    if (INTERP_USUALLY(fits)) {
        c.mirror = &b.archive[c.archive_first];
        // A primitive that may go to the vertex store is copied there too,
        // past the store's count: the store takes it by counting it
        // (StoreForGhosts), else the place is written over later or never
        // read (the count of this parity began at 0 with the frame).
        const uint32_t parity = g_interp.frame_number & 1;
        const uint32_t stored = g_interp.store_count[parity];
        if (INTERP_USUALLY(g_interp.effective && vertices - 3 <= 3 && stored + vertices <= INTERP_STORE_VERTICES))
            c.spare = &b.store[parity][stored];
        if (precise_positions)
            c.spare ? CopyToArchiveBest<true, true>(c.mirror, c.spare, c.staged, vertices)
                    : CopyToArchiveBest<true, false>(c.mirror, nullptr, c.staged, vertices);
        else
            c.spare ? CopyToArchiveBest<false, true>(c.mirror, c.spare, c.staged, vertices)
                    : CopyToArchiveBest<false, false>(c.mirror, nullptr, c.staged, vertices);
        // The lines the next primitives' copies will write, asked for now
        // (the copies run front to back through the archive and the store).
        PrefetchForCopies(c.mirror + vertices, vertices);
        if (c.spare) PrefetchForCopies(c.spare + vertices, vertices);
        const uint32_t archived = c.first >= INTERP_DEPTH_ARCHIVE_LIMIT ? 0
                                  : vertices < INTERP_DEPTH_ARCHIVE_LIMIT - c.first ? vertices
                                                                                    : INTERP_DEPTH_ARCHIVE_LIMIT - c.first;
        CopyWords(&b.depth[c.archive_first], &g_batch.depth_mirror[c.first], archived * (uint32_t)sizeof(float));
    }
    if (INTERP_SELDOM(disposition == 1 && c.mirror)) SetOffscreenRare(c.mirror, vertices);
    if (INTERP_SELDOM(disposition == 2 && fits)) SetOffscreenRare(c.staged, vertices);

    bool pending = false;
    c.local_ok = trackable && LocalIndices(c.first, vertices, indices, c.local);
    if (INTERP_USUALLY(pairing)) {
        // The drawing area as InterpGpuDrawArea gives it.
        const DrawState &d = g_draw;
        c.area = InterpDrawArea{d.area_left, d.area_top, d.area_right, d.area_bottom, d.offset_x, d.offset_y};
        // The depth maps' cells come in while the primitive is paired.
        if (INTERP_USUALLY(c.local_ok))
            InterpDepthPrefetch(c.staged, vertices, c.area.offset_x, c.area.offset_y, c.slot);
        c.culled = g_culled_triangles;
        c.label = "untracked";
        g_interp.primitives++;
        if (INTERP_SELDOM(c.slot < 0)) {
            if (INTERP_SELDOM(DebugLevel() >= 2 && c.mirror)) SetColour(c.mirror, vertices, 0, 255, 0);
        } else {
            c.tagged = g_interp_pairs[c.slot].tagged != 0;
            // The positions as the pairing measures them (the precise ones
            // where the settings and the scale take them; at scale 1 a
            // marked vertex half a pixel in), the depths, and whether the
            // staged vertices lie inside the range the store and the
            // extrapolation accept.
            const float half = scale == 1 ? 0.5f : 0.0f;
            if (precise_positions)
                PrecisePositions(c, half);
            else
                StagedPositions(c, half);
            c.hash = AttributeHash(c.staged, vertices);
            pending = Track(c);
        }
    }
    // The depth maps: the real frame's of this parity, and the midpoint's
    // unless a pending entry places the primitive later.
    if (INTERP_USUALLY(c.local_ok)) {
        InterpDepthView scratch;
        const InterpDepthView *view = CurrentView(&scratch);
        InterpDepthRasterOwn(view, c.staged, &g_batch.depth_mirror[c.first], c.local, indices,
                             precise_settings && scale >= 2 ? INTERP_DEPTH_PRECISE : 0u);
        if (!pending && c.mirror)
            InterpDepthRasterOwn(view, c.mirror, &g_interp_batch.depth[c.archive_first], c.local, indices,
                                 INTERP_DEPTH_TO_MIDPOINT | INTERP_DEPTH_PRECISE);
    }
    if (INTERP_SELDOM(c.label && InterpProbeOn())) LogProbe(c);
    DrawBatchCommit(vertices, indices);
    if (INTERP_SELDOM(!pairing)) return;
    if (INTERP_SELDOM(g_interp.ghost_chain_first)) {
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
