// What covers the picture, coarsely: three maps of 4 x 4-pixel cells keep the
// nearest depth drawn into each cell by the older real frame, the newer one
// and the midpoint picture. The expose map marks the cells where both real
// frames show a surface but the midpoint shows none, or one much farther
// away; presentation refuses a midpoint with too many of them. The probe logs
// every primitive that covers one chosen pixel (NUBO_INTERP_PROBE).
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define KV_DEPTH_AVX2 1
#endif
#endif

#include <SDL3/SDL.h>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/sdl3_gpu.h"

InterpDepthMap g_interp_depth[3];
uint8_t g_interp_expose[INTERP_DEPTH_ROWS][INTERP_DEPTH_COLUMNS];

static const int32_t kCellPixels = 4;
static const float kPictureRight = 1023.0f; // the depth maps cover 1024 x 512 pixels
static const float kPictureBottom = 511.0f;
static const float kHiddenCopy = -2047.0f;  // a ghost's real copy sits at (-2048, -2048)
static const float kMinDoubledArea = 0.25f;
static const float kFartherFactor = 1.5f;   // a midpoint surface this much farther shows a hole
static const size_t kProbeLineLimit = 768;  // the probe line stops growing here

// Settings read once from the environment (-1: not yet read).
struct ProbeSettings {
    int32_t read;
    int32_t on;
    int32_t log_all;
    int32_t x, y;
    int64_t first, last;
};
static ProbeSettings g_probe;
int32_t g_interp_probe_on = -1;
static int32_t g_dump_read;
static int64_t g_dump_frame;

void InterpRereadProbeForTest(void) {
    g_probe = ProbeSettings{};
    g_interp_probe_on = -1;
    g_dump_read = 0;
    g_dump_frame = 0;
}

// --- depth raster --------------------------------------------------------------------

static float Edge(float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

#if defined(__SSE2__)
// Cell centres in pixels, (i + 0.5) x 4, for columns and rows alike, with
// room for a block of four read from the last column.
struct CellCentres {
    float at[INTERP_DEPTH_COLUMNS + 4];
};
static constexpr CellCentres MakeCellCentres(void) {
    CellCentres c = {};
    for (int32_t i = 0; i < INTERP_DEPTH_COLUMNS + 4; ++i) c.at[i] = ((float)i + 0.5f) * kCellPixels;
    return c;
}
static constexpr CellCentres kCellCentres = MakeCellCentres();

// The first n lanes of four set.
alignas(16) static const int32_t kLanes[5][4] = {
    {0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};

static inline __m128 Lane0(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)); }
static inline __m128 Lane1(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)); }
static inline __m128 Lane2(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)); }
static inline __m128 Lane3(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); }

// A triangle's three weights at a block of four cells of one row: vertex
// k's weight is rows_k - across_k (the row's and the column's share) taken
// with the sign of the area. With that sign negative, the weight
// (rows - across) x -1 is negative where rows - across is positive, and
// (rows - across) x -1 x k is (rows - across) x -k exactly: the sign is
// folded into the compare and into k. A cell takes the depth where every
// weight is at least 0 and the cell is of another frame or farther. The four
// cells are read and written at once where the block lies in the row (kWhole
// when that is known, else `whole`).
template <bool kNegative, bool kWhole>
static inline void CellRow(InterpDepthCell *cells, __m128 rows0, __m128 rows1, __m128 rows2, __m128 across0,
                           __m128 across1, __m128 across2, __m128 k0, __m128 k1, __m128 k2, __m128 lanes, __m128i frame,
                           bool depthless, bool whole) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 w0 = _mm_sub_ps(rows0, across0), w1 = _mm_sub_ps(rows1, across1), w2 = _mm_sub_ps(rows2, across2);
    const __m128 outside =
        kNegative ? _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(zero, w0), _mm_cmplt_ps(zero, w1)), _mm_cmplt_ps(zero, w2))
                  : _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(w0, zero), _mm_cmplt_ps(w1, zero)), _mm_cmplt_ps(w2, zero));
    const __m128 inside = _mm_andnot_ps(outside, lanes);
    const int32_t bits = _mm_movemask_ps(inside);
    if (!bits) return;
    // A vertex without depth makes the triangle nearest (0).
    const __m128 z =
        depthless ? zero
                  : _mm_div_ps(_mm_set1_ps(1.0f),
                               _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, k0), _mm_mul_ps(w1, k1)), _mm_mul_ps(w2, k2)));
    if (kWhole || whole) {
        // Depths and frames of the four cells apart, blended, put back.
        const __m128 c01 = _mm_loadu_ps(&cells[0].depth), c23 = _mm_loadu_ps(&cells[2].depth);
        const __m128 depth = _mm_shuffle_ps(c01, c23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 frames = _mm_shuffle_ps(c01, c23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 same = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(frames), frame));
        const __m128 take = _mm_andnot_ps(_mm_andnot_ps(_mm_cmplt_ps(z, depth), same), inside);
        const __m128 new_depth = _mm_or_ps(_mm_and_ps(take, z), _mm_andnot_ps(take, depth));
        const __m128 new_frame = _mm_or_ps(_mm_and_ps(take, _mm_castsi128_ps(frame)), _mm_andnot_ps(take, frames));
        _mm_storeu_ps(&cells[0].depth, _mm_unpacklo_ps(new_depth, new_frame));
        _mm_storeu_ps(&cells[2].depth, _mm_unpackhi_ps(new_depth, new_frame));
        return;
    }
    // The block runs past the row's end: lane by lane.
    float zs[4];
    _mm_storeu_ps(zs, z);
    const uint32_t f = (uint32_t)_mm_cvtsi128_si32(frame);
    for (uint32_t in = (uint32_t)bits; in != 0; in &= in - 1) {
        const int32_t i = __builtin_ctz(in);
        InterpDepthCell &cell = cells[i];
        if (cell.frame != f || zs[i] < cell.depth) {
            cell.frame = f;
            cell.depth = zs[i];
        }
    }
}

#if defined(KV_DEPTH_AVX2)
// Two rows of a block of four cells in the eight lanes of AVX2 (the same
// row twice gives the same values in both halves, written twice). Two rows'
// cells fall apart into depths and frames in the lane order (upper row
// c0 c1, lower row c0 c1 | upper row c2 c3, lower row c2 c3), so the
// weights come in that order: the same operations as CellRow, lane by lane;
// the blend by mask gives the same bits as and/andnot/or.
template <bool kNegative>
__attribute__((target("avx2"))) static inline void CellRowPair(InterpDepthCell *upper, InterpDepthCell *lower,
                                                               __m256 rows0, __m256 rows1, __m256 rows2,
                                                               __m256 across0, __m256 across1, __m256 across2,
                                                               __m256 k0, __m256 k1, __m256 k2, __m256 lanes,
                                                               __m256i frame, bool depthless) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 w0 = _mm256_sub_ps(rows0, across0), w1 = _mm256_sub_ps(rows1, across1),
                 w2 = _mm256_sub_ps(rows2, across2);
    const __m256 outside =
        kNegative ? _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(zero, w0, _CMP_LT_OQ), _mm256_cmp_ps(zero, w1, _CMP_LT_OQ)),
                                 _mm256_cmp_ps(zero, w2, _CMP_LT_OQ))
                  : _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(w0, zero, _CMP_LT_OQ), _mm256_cmp_ps(w1, zero, _CMP_LT_OQ)),
                                 _mm256_cmp_ps(w2, zero, _CMP_LT_OQ));
    const __m256 inside = _mm256_andnot_ps(outside, lanes);
    if (_mm256_testz_ps(inside, inside)) return;
    const __m256 z = depthless ? zero
                               : _mm256_div_ps(_mm256_set1_ps(1.0f),
                                               _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w0, k0), _mm256_mul_ps(w1, k1)),
                                                             _mm256_mul_ps(w2, k2)));
    const __m256 a = _mm256_loadu_ps(&upper->depth), b = _mm256_loadu_ps(&lower->depth);
    const __m256 depth = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 frames = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 same = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(frames), frame));
    const __m256 take = _mm256_andnot_ps(_mm256_andnot_ps(_mm256_cmp_ps(z, depth, _CMP_LT_OQ), same), inside);
    const __m256 new_depth = _mm256_blendv_ps(depth, z, take);
    const __m256 new_frame = _mm256_blendv_ps(frames, _mm256_castsi256_ps(frame), take);
    _mm256_storeu_ps(&upper->depth, _mm256_unpacklo_ps(new_depth, new_frame));
    _mm256_storeu_ps(&lower->depth, _mm256_unpackhi_ps(new_depth, new_frame));
}

// The eight lanes of two rows from a row's four columns, and from the
// shares of four rows (u: the upper row, l: the lower).
alignas(32) static const int32_t kPairColumns[8] = {0, 1, 0, 1, 2, 3, 2, 3};
alignas(32) static const int32_t kPairRows[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 1, 1}, {1, 1, 2, 2, 1, 1, 2, 2}, {2, 2, 3, 3, 2, 2, 3, 3}};

// A triangle's block of at most four columns and rows, inside the row, two
// rows at a time: rows (0, 0) for one row, (0, 1) for two, (0, 1) and
// (1, 2) for three, (0, 1) and (2, 3) for four. A cell done twice by the
// same triangle keeps its first result: it is then of this frame and its
// depth is not above the triangle's.
template <bool kNegative>
__attribute__((target("avx2"))) static inline void RasterBlockWide(InterpDepthCell *cells, int32_t columns,
                                                                   int32_t rows, __m128 px, __m128 py, __m128 ax,
                                                                   __m128 ay, __m128 ex, __m128 ey, __m128 k,
                                                                   uint32_t frame, bool depthless) {
    const __m256i pair_columns = _mm256_load_si256((const __m256i *)kPairColumns);
    const __m256 px2 = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(px), pair_columns);
    const __m256 across0 =
        _mm256_mul_ps(_mm256_broadcastss_ps(Lane0(ey)), _mm256_sub_ps(px2, _mm256_broadcastss_ps(Lane0(ax))));
    const __m256 across1 =
        _mm256_mul_ps(_mm256_broadcastss_ps(Lane1(ey)), _mm256_sub_ps(px2, _mm256_broadcastss_ps(Lane1(ax))));
    const __m256 across2 =
        _mm256_mul_ps(_mm256_broadcastss_ps(Lane2(ey)), _mm256_sub_ps(px2, _mm256_broadcastss_ps(Lane2(ax))));
    const __m256 rows0 = _mm256_castps128_ps256(_mm_mul_ps(Lane0(ex), _mm_sub_ps(py, Lane0(ay))));
    const __m256 rows1 = _mm256_castps128_ps256(_mm_mul_ps(Lane1(ex), _mm_sub_ps(py, Lane1(ay))));
    const __m256 rows2 = _mm256_castps128_ps256(_mm_mul_ps(Lane2(ex), _mm_sub_ps(py, Lane2(ay))));
    const __m256 k0 = _mm256_broadcastss_ps(Lane0(k)), k1 = _mm256_broadcastss_ps(Lane1(k)),
                 k2 = _mm256_broadcastss_ps(Lane2(k));
    const __m256 lanes =
        _mm256_permutevar8x32_ps(_mm256_castps128_ps256(_mm_load_ps((const float *)kLanes[columns])), pair_columns);
    const __m256i frames = _mm256_set1_epi32((int32_t)frame);
    const int32_t first_pair = rows > 1 ? 1 : 0;
    __m256i at = _mm256_load_si256((const __m256i *)kPairRows[first_pair]);
    CellRowPair<kNegative>(cells, cells + first_pair * INTERP_DEPTH_COLUMNS, _mm256_permutevar8x32_ps(rows0, at),
                           _mm256_permutevar8x32_ps(rows1, at), _mm256_permutevar8x32_ps(rows2, at), across0, across1,
                           across2, k0, k1, k2, lanes, frames, depthless);
    if (rows < 3) return;
    at = _mm256_load_si256((const __m256i *)kPairRows[rows - 1]);
    InterpDepthCell *upper = cells + (rows - 2) * INTERP_DEPTH_COLUMNS;
    CellRowPair<kNegative>(upper, upper + INTERP_DEPTH_COLUMNS, _mm256_permutevar8x32_ps(rows0, at),
                           _mm256_permutevar8x32_ps(rows1, at), _mm256_permutevar8x32_ps(rows2, at), across0, across1,
                           across2, k0, k1, k2, lanes, frames, depthless);
}
#endif

// A triangle over more than a block of four columns and rows, or one at
// the row's end: by column blocks and row groups. Out of line: the block
// case keeps its registers to itself. k is taken with the sign of the area.
template <bool kNegative>
__attribute__((noinline)) static void RasterCellsLarge(InterpDepthMap &map, uint32_t frame, int32_t first_column,
                                                       int32_t last_column, int32_t first_row, int32_t last_row,
                                                       __m128 ax, __m128 ay, __m128 ex, __m128 ey, __m128 k,
                                                       bool depthless) {
    const __m128 k0 = Lane0(k), k1 = Lane1(k), k2 = Lane2(k);
    const __m128i frames = _mm_set1_epi32((int32_t)frame);
    const __m128 ax0 = Lane0(ax), ax1 = Lane1(ax), ax2 = Lane2(ax);
    const __m128 ey0 = Lane0(ey), ey1 = Lane1(ey), ey2 = Lane2(ey);
    const __m128 ex0 = Lane0(ex), ex1 = Lane1(ex), ex2 = Lane2(ex);
    const __m128 ay0 = Lane0(ay), ay1 = Lane1(ay), ay2 = Lane2(ay);
    for (int32_t column = first_column; column <= last_column; column += 4) {
        // Each column's share of the three weights, the same in every row.
        const __m128 px = _mm_loadu_ps(&kCellCentres.at[column]);
        const __m128 across0 = _mm_mul_ps(ey0, _mm_sub_ps(px, ax0));
        const __m128 across1 = _mm_mul_ps(ey1, _mm_sub_ps(px, ax1));
        const __m128 across2 = _mm_mul_ps(ey2, _mm_sub_ps(px, ax2));
        const int32_t columns = last_column - column + 1;
        const __m128 lanes = _mm_load_ps((const float *)kLanes[columns < 4 ? columns : 4]);
        const bool whole = column + 4 <= INTERP_DEPTH_COLUMNS;
        for (int32_t row = first_row; row <= last_row; row += 4) {
            // Each row's share, the same in every column: lane j for row + j.
            const __m128 py = _mm_loadu_ps(&kCellCentres.at[row]);
            const __m128 rows0 = _mm_mul_ps(ex0, _mm_sub_ps(py, ay0));
            const __m128 rows1 = _mm_mul_ps(ex1, _mm_sub_ps(py, ay1));
            const __m128 rows2 = _mm_mul_ps(ex2, _mm_sub_ps(py, ay2));
            const int32_t more = last_row - row;
            InterpDepthCell *cells = map.cells[row] + column;
            CellRow<kNegative, false>(cells, Lane0(rows0), Lane0(rows1), Lane0(rows2), across0, across1, across2, k0,
                                      k1, k2, lanes, frames, depthless, whole);
            if (more < 1) continue;
            CellRow<kNegative, false>(cells + INTERP_DEPTH_COLUMNS, Lane1(rows0), Lane1(rows1), Lane1(rows2), across0,
                                      across1, across2, k0, k1, k2, lanes, frames, depthless, whole);
            if (more < 2) continue;
            CellRow<kNegative, false>(cells + 2 * INTERP_DEPTH_COLUMNS, Lane2(rows0), Lane2(rows1), Lane2(rows2),
                                      across0, across1, across2, k0, k1, k2, lanes, frames, depthless, whole);
            if (more < 3) continue;
            CellRow<kNegative, false>(cells + 3 * INTERP_DEPTH_COLUMNS, Lane3(rows0), Lane3(rows1), Lane3(rows2),
                                      across0, across1, across2, k0, k1, k2, lanes, frames, depthless, whole);
        }
    }
}

// A guess of a block's first cell (column, row) with its first cell, its
// column centres and its row centres addressed from the guess alone: the
// loads from these need not wait for the block to be found. The compiler is
// kept from rebuilding the addresses from the block where the two agree.
struct BlockGuess {
    int32_t column, row;
    InterpDepthCell *at;
    const float *columns, *rows;
};
// The guess is taken from the least (x, y) of a triangle (lanes 0 and 1)
// alone, in half pixels: for a whole H = 2L, (H + 3) >> 3 is the first cell
// whose centre is at or past L (midpoint positions fall on half pixels). It
// is wrapped into the map (the map's sides are powers of two): a wrapped
// guess is still a cell of the map, and right only where it is the block.
static inline BlockGuess GuessBlock(InterpDepthMap &map, __m128 least) {
    static_assert((INTERP_DEPTH_COLUMNS & (INTERP_DEPTH_COLUMNS - 1)) == 0 &&
                      (INTERP_DEPTH_ROWS & (INTERP_DEPTH_ROWS - 1)) == 0,
                  "the map's sides are powers of two");
    const __m128i cells = _mm_and_si128(
        _mm_srai_epi32(_mm_add_epi32(_mm_cvttps_epi32(_mm_add_ps(least, least)), _mm_set1_epi32(3)), 3),
        _mm_setr_epi32(INTERP_DEPTH_COLUMNS - 1, INTERP_DEPTH_ROWS - 1, 0, 0));
    const int32_t column = _mm_cvtsi128_si32(cells), row = _mm_cvtsi128_si32(_mm_shuffle_epi32(cells, 1));
    BlockGuess g = {column, row, map.cells[row] + column, &kCellCentres.at[column], &kCellCentres.at[row]};
    __asm__("" : "+r"(g.at), "+r"(g.columns), "+r"(g.rows));
    return g;
}

// The triangle's cells: rows first_row..last_row in groups of four, columns
// first_column..last_column in blocks of four. ax, ay, ex and ey hold in
// lanes 0-2 each weight's start vertex and edge; k the depth weights, taken
// with the sign of the area. The AVX2 build takes a block through the guess
// where the guess is right, and everything else out of line (the same
// bits as the SSE2 build's block).
template <bool kNegative, bool kWide>
static void RasterCells(InterpDepthMap &map, uint32_t frame, int32_t first_column, int32_t last_column,
                        int32_t first_row, int32_t last_row, __m128 ax, __m128 ay, __m128 ex, __m128 ey, __m128 k,
                        bool depthless, const BlockGuess &guess) {
#if defined(KV_DEPTH_AVX2)
    if (kWide && first_column == guess.column && first_row == guess.row && last_column - first_column < 4 &&
        last_row - first_row < 4 && first_column + 4 <= INTERP_DEPTH_COLUMNS) {
        RasterBlockWide<kNegative>(guess.at, last_column - first_column + 1, last_row - first_row + 1,
                                   _mm_loadu_ps(guess.columns), _mm_loadu_ps(guess.rows), ax, ay, ex, ey, k, frame,
                                   depthless);
        return;
    }
    if (kWide) {
        RasterCellsLarge<kNegative>(map, frame, first_column, last_column, first_row, last_row, ax, ay, ex, ey, k,
                                    depthless);
        return;
    }
#else
    (void)guess;
#endif
    const __m128 k0 = Lane0(k), k1 = Lane1(k), k2 = Lane2(k);
    const __m128i frames = _mm_set1_epi32((int32_t)frame);
    if (last_column - first_column < 4 && last_row - first_row < 4 && first_column + 4 <= INTERP_DEPTH_COLUMNS) {
        // One block of at most four columns and rows, inside the row.
        const __m128 px = _mm_loadu_ps(&kCellCentres.at[first_column]);
        const __m128 py = _mm_loadu_ps(&kCellCentres.at[first_row]);
        const __m128 across0 = _mm_mul_ps(Lane0(ey), _mm_sub_ps(px, Lane0(ax)));
        const __m128 across1 = _mm_mul_ps(Lane1(ey), _mm_sub_ps(px, Lane1(ax)));
        const __m128 across2 = _mm_mul_ps(Lane2(ey), _mm_sub_ps(px, Lane2(ax)));
        const __m128 rows0 = _mm_mul_ps(Lane0(ex), _mm_sub_ps(py, Lane0(ay)));
        const __m128 rows1 = _mm_mul_ps(Lane1(ex), _mm_sub_ps(py, Lane1(ay)));
        const __m128 rows2 = _mm_mul_ps(Lane2(ex), _mm_sub_ps(py, Lane2(ay)));
        const __m128 lanes = _mm_load_ps((const float *)kLanes[last_column - first_column + 1]);
        const int32_t more = last_row - first_row;
        InterpDepthCell *cells = map.cells[first_row] + first_column;
        CellRow<kNegative, true>(cells, Lane0(rows0), Lane0(rows1), Lane0(rows2), across0, across1, across2, k0, k1, k2,
                                 lanes, frames, depthless, true);
        if (more < 1) return;
        CellRow<kNegative, true>(cells + INTERP_DEPTH_COLUMNS, Lane1(rows0), Lane1(rows1), Lane1(rows2), across0,
                                 across1, across2, k0, k1, k2, lanes, frames, depthless, true);
        if (more < 2) return;
        CellRow<kNegative, true>(cells + 2 * INTERP_DEPTH_COLUMNS, Lane2(rows0), Lane2(rows1), Lane2(rows2), across0,
                                 across1, across2, k0, k1, k2, lanes, frames, depthless, true);
        if (more < 3) return;
        CellRow<kNegative, true>(cells + 3 * INTERP_DEPTH_COLUMNS, Lane3(rows0), Lane3(rows1), Lane3(rows2), across0,
                                 across1, across2, k0, k1, k2, lanes, frames, depthless, true);
        return;
    }
    RasterCellsLarge<kNegative>(map, frame, first_column, last_column, first_row, last_row, ax, ay, ex, ey, k,
                                depthless);
}

#if defined(KV_DEPTH_AVX2)
// The eight lanes of two rows (as kPairRows) of the triangle in the upper
// four lanes; and of a row's four columns of the lower or the upper one.
alignas(32) static const int32_t kPairRowsHigh[4][8] = {
    {4, 4, 4, 4, 4, 4, 4, 4}, {4, 4, 5, 5, 4, 4, 5, 5}, {5, 5, 6, 6, 5, 5, 6, 6}, {6, 6, 7, 7, 6, 6, 7, 7}};
alignas(32) static const int32_t kPairColumnsHigh[8] = {4, 5, 4, 5, 6, 7, 6, 7};
alignas(32) static const int32_t kBlockSteps[8] = {0, 1, 2, 3, 0, 1, 2, 3};
// The first n + 1 columns of a block, for both halves.
alignas(32) static const int32_t kBlockLanes[4][8] = {{-1, 0, 0, 0, -1, 0, 0, 0},
                                                      {-1, -1, 0, 0, -1, -1, 0, 0},
                                                      {-1, -1, -1, 0, -1, -1, -1, 0},
                                                      {-1, -1, -1, -1, -1, -1, -1, -1}};

// Two triangles' cells in one block of at most four columns and rows,
// inside the row: rows (0, 1) and (2, 3) two at a time in the lane order of
// RasterBlockWide, an odd last row alone. Each pair of rows (or the row) is
// read once, takes the first triangle, then the second, and is written
// once: cell by cell the order of drawing one triangle after the other.
// Each triangle keeps its own cells (lanes outside its own column and row
// range are left alone), its own sign and its own depthlessness. The lower
// four lanes of ax, ay, ex, ey and k are the first triangle's, the upper
// four the second's; range holds each one's cells relative to the block
// (first column, first row, last column, last row); with kOneRange both
// have the block's own range and range holds the lanes of its columns.
template <bool kNegativeA, bool kNegativeB, bool kOneRange>
__attribute__((target("avx2"))) static inline void RasterBlockPair(InterpDepthCell *cells, int32_t rows,
                                                                   const float *column_centres,
                                                                   const float *row_centres, __m256i range,
                                                                   __m256 ax, __m256 ay, __m256 ex, __m256 ey,
                                                                   __m256 k, uint32_t frame, bool depthless_a,
                                                                   bool depthless_b) {
    // Each column's and each row's share of the weights, both triangles
    // together (a triangle a half): lane j for column or row j.
    const __m256 px = _mm256_broadcast_ps((const __m128 *)column_centres);
    const __m256 py = _mm256_broadcast_ps((const __m128 *)row_centres);
    const __m256 across0 = _mm256_mul_ps(_mm256_shuffle_ps(ey, ey, _MM_SHUFFLE(0, 0, 0, 0)),
                                         _mm256_sub_ps(px, _mm256_shuffle_ps(ax, ax, _MM_SHUFFLE(0, 0, 0, 0))));
    const __m256 across1 = _mm256_mul_ps(_mm256_shuffle_ps(ey, ey, _MM_SHUFFLE(1, 1, 1, 1)),
                                         _mm256_sub_ps(px, _mm256_shuffle_ps(ax, ax, _MM_SHUFFLE(1, 1, 1, 1))));
    const __m256 across2 = _mm256_mul_ps(_mm256_shuffle_ps(ey, ey, _MM_SHUFFLE(2, 2, 2, 2)),
                                         _mm256_sub_ps(px, _mm256_shuffle_ps(ax, ax, _MM_SHUFFLE(2, 2, 2, 2))));
    const __m256 rows0 = _mm256_mul_ps(_mm256_shuffle_ps(ex, ex, _MM_SHUFFLE(0, 0, 0, 0)),
                                       _mm256_sub_ps(py, _mm256_shuffle_ps(ay, ay, _MM_SHUFFLE(0, 0, 0, 0))));
    const __m256 rows1 = _mm256_mul_ps(_mm256_shuffle_ps(ex, ex, _MM_SHUFFLE(1, 1, 1, 1)),
                                       _mm256_sub_ps(py, _mm256_shuffle_ps(ay, ay, _MM_SHUFFLE(1, 1, 1, 1))));
    const __m256 rows2 = _mm256_mul_ps(_mm256_shuffle_ps(ex, ex, _MM_SHUFFLE(2, 2, 2, 2)),
                                       _mm256_sub_ps(py, _mm256_shuffle_ps(ay, ay, _MM_SHUFFLE(2, 2, 2, 2))));
    // Each triangle's columns and rows in the block: a lane's step j is
    // its own when first <= j <= last. With one range for both (the
    // block's own), the block's columns, and every row of its pairs.
    const __m256i steps = _mm256_load_si256((const __m256i *)kBlockSteps);
    const __m256i column_ok =
        kOneRange ? range
                  : _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpgt_epi32(_mm256_shuffle_epi32(range, 0x00), steps),
                                                        _mm256_cmpgt_epi32(steps, _mm256_shuffle_epi32(range, 0xaa))),
                                        _mm256_set1_epi32(-1));
    const __m256 row_ok = _mm256_castsi256_ps(
        kOneRange ? range
                  : _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpgt_epi32(_mm256_shuffle_epi32(range, 0x55), steps),
                                                        _mm256_cmpgt_epi32(steps, _mm256_shuffle_epi32(range, 0xff))),
                                        _mm256_set1_epi32(-1)));
    // In the lane order of two rows (upper c0 c1, lower c0 c1 | upper c2
    // c3, lower c2 c3), a triangle each.
    const __m256i low = _mm256_load_si256((const __m256i *)kPairColumns);
    const __m256i high = _mm256_load_si256((const __m256i *)kPairColumnsHigh);
    const __m256 a0 = _mm256_permutevar8x32_ps(across0, low), a1 = _mm256_permutevar8x32_ps(across1, low),
                 a2 = _mm256_permutevar8x32_ps(across2, low);
    const __m256 b0 = _mm256_permutevar8x32_ps(across0, high), b1 = _mm256_permutevar8x32_ps(across1, high),
                 b2 = _mm256_permutevar8x32_ps(across2, high);
    const __m256 columns_a = _mm256_permutevar8x32_ps(_mm256_castsi256_ps(column_ok), low);
    const __m256 columns_b = kOneRange ? columns_a : _mm256_permutevar8x32_ps(_mm256_castsi256_ps(column_ok), high);
    // The depth weights with the sign of each area folded in.
    const __m256 kk0 = _mm256_shuffle_ps(k, k, _MM_SHUFFLE(0, 0, 0, 0)),
                 kk1 = _mm256_shuffle_ps(k, k, _MM_SHUFFLE(1, 1, 1, 1)),
                 kk2 = _mm256_shuffle_ps(k, k, _MM_SHUFFLE(2, 2, 2, 2));
    const __m256 ka0 = _mm256_permutevar8x32_ps(k, _mm256_set1_epi32(0)),
                 ka1 = _mm256_permutevar8x32_ps(k, _mm256_set1_epi32(1)),
                 ka2 = _mm256_permutevar8x32_ps(k, _mm256_set1_epi32(2));
    const __m256 kb0 = _mm256_permutevar8x32_ps(k, _mm256_set1_epi32(4)),
                 kb1 = _mm256_permutevar8x32_ps(k, _mm256_set1_epi32(5)),
                 kb2 = _mm256_permutevar8x32_ps(k, _mm256_set1_epi32(6));
    const __m256i frames = _mm256_set1_epi32((int32_t)frame);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    for (int32_t pair = 0; pair < rows >> 1; ++pair) {
        const int32_t at = 2 * pair + 1;
        InterpDepthCell *const upper = cells + 2 * pair * INTERP_DEPTH_COLUMNS;
        InterpDepthCell *const lower = upper + INTERP_DEPTH_COLUMNS;
        const __m256i at_a = _mm256_load_si256((const __m256i *)kPairRows[at]);
        const __m256i at_b = _mm256_load_si256((const __m256i *)kPairRowsHigh[at]);
        const __m256 wa0 = _mm256_sub_ps(_mm256_permutevar8x32_ps(rows0, at_a), a0);
        const __m256 wa1 = _mm256_sub_ps(_mm256_permutevar8x32_ps(rows1, at_a), a1);
        const __m256 wa2 = _mm256_sub_ps(_mm256_permutevar8x32_ps(rows2, at_a), a2);
        const __m256 wb0 = _mm256_sub_ps(_mm256_permutevar8x32_ps(rows0, at_b), b0);
        const __m256 wb1 = _mm256_sub_ps(_mm256_permutevar8x32_ps(rows1, at_b), b1);
        const __m256 wb2 = _mm256_sub_ps(_mm256_permutevar8x32_ps(rows2, at_b), b2);
        const __m256 outside_a =
            kNegativeA
                ? _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(zero, wa0, _CMP_LT_OQ), _mm256_cmp_ps(zero, wa1, _CMP_LT_OQ)),
                               _mm256_cmp_ps(zero, wa2, _CMP_LT_OQ))
                : _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(wa0, zero, _CMP_LT_OQ), _mm256_cmp_ps(wa1, zero, _CMP_LT_OQ)),
                               _mm256_cmp_ps(wa2, zero, _CMP_LT_OQ));
        const __m256 outside_b =
            kNegativeB
                ? _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(zero, wb0, _CMP_LT_OQ), _mm256_cmp_ps(zero, wb1, _CMP_LT_OQ)),
                               _mm256_cmp_ps(zero, wb2, _CMP_LT_OQ))
                : _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(wb0, zero, _CMP_LT_OQ), _mm256_cmp_ps(wb1, zero, _CMP_LT_OQ)),
                               _mm256_cmp_ps(wb2, zero, _CMP_LT_OQ));
        const __m256 inside_a = _mm256_andnot_ps(
            outside_a, kOneRange ? columns_a : _mm256_and_ps(columns_a, _mm256_permutevar8x32_ps(row_ok, at_a)));
        const __m256 inside_b = _mm256_andnot_ps(
            outside_b, kOneRange ? columns_b : _mm256_and_ps(columns_b, _mm256_permutevar8x32_ps(row_ok, at_b)));
        const __m256 inside = _mm256_or_ps(inside_a, inside_b);
        if (_mm256_testz_ps(inside, inside)) continue;
        // A vertex without depth makes its triangle nearest (0).
        const __m256 za = depthless_a ? zero
                                      : _mm256_div_ps(one, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wa0, ka0),
                                                                                       _mm256_mul_ps(wa1, ka1)),
                                                                         _mm256_mul_ps(wa2, ka2)));
        const __m256 zb = depthless_b ? zero
                                      : _mm256_div_ps(one, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wb0, kb0),
                                                                                       _mm256_mul_ps(wb1, kb1)),
                                                                         _mm256_mul_ps(wb2, kb2)));
        const __m256 u = _mm256_loadu_ps(&upper->depth), l = _mm256_loadu_ps(&lower->depth);
        const __m256 depth = _mm256_shuffle_ps(u, l, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 old_frames = _mm256_shuffle_ps(u, l, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 same = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(old_frames), frames));
        const __m256 take_a = _mm256_andnot_ps(_mm256_andnot_ps(_mm256_cmp_ps(za, depth, _CMP_LT_OQ), same), inside_a);
        const __m256 depth_a = _mm256_blendv_ps(depth, za, take_a);
        const __m256 same_a = _mm256_or_ps(same, take_a);
        // zb against the depth the first triangle leaves (za where it took
        // the cell, else the cell's): both compares made beside za's.
        const __m256 nearer_b = _mm256_blendv_ps(_mm256_cmp_ps(zb, depth, _CMP_LT_OQ),
                                                 _mm256_cmp_ps(zb, za, _CMP_LT_OQ), take_a);
        const __m256 take_b = _mm256_andnot_ps(_mm256_andnot_ps(nearer_b, same_a), inside_b);
        const __m256 new_depth = _mm256_blendv_ps(depth_a, zb, take_b);
        const __m256 new_frame =
            _mm256_blendv_ps(old_frames, _mm256_castsi256_ps(frames), _mm256_or_ps(take_a, take_b));
        _mm256_storeu_ps(&upper->depth, _mm256_unpacklo_ps(new_depth, new_frame));
        _mm256_storeu_ps(&lower->depth, _mm256_unpackhi_ps(new_depth, new_frame));
    }
    if (!(rows & 1)) return;
    // The last row of an odd count alone, both triangles in one register
    // (the first's four columns, then the second's), as they come before
    // the pairs' lane order: its four cells read once, the first triangle
    // taken, then the second, written once.
    const __m256i last = _mm256_set1_epi32(rows - 1);
    const __m256 w0 = _mm256_sub_ps(_mm256_permutevar_ps(rows0, last), across0);
    const __m256 w1 = _mm256_sub_ps(_mm256_permutevar_ps(rows1, last), across1);
    const __m256 w2 = _mm256_sub_ps(_mm256_permutevar_ps(rows2, last), across2);
    const __m256 below = _mm256_or_ps(
        _mm256_or_ps(_mm256_cmp_ps(w0, zero, _CMP_LT_OQ), _mm256_cmp_ps(w1, zero, _CMP_LT_OQ)),
        _mm256_cmp_ps(w2, zero, _CMP_LT_OQ));
    const __m256 above = _mm256_or_ps(
        _mm256_or_ps(_mm256_cmp_ps(zero, w0, _CMP_LT_OQ), _mm256_cmp_ps(zero, w1, _CMP_LT_OQ)),
        _mm256_cmp_ps(zero, w2, _CMP_LT_OQ));
    const __m256 outside = kNegativeA == kNegativeB ? (kNegativeA ? above : below)
                           : kNegativeA             ? _mm256_blend_ps(above, below, 0xf0)
                                                    : _mm256_blend_ps(below, above, 0xf0);
    const __m256 own = kOneRange ? _mm256_castsi256_ps(column_ok)
                                 : _mm256_and_ps(_mm256_castsi256_ps(column_ok), _mm256_permutevar_ps(row_ok, last));
    const __m256 inside = _mm256_andnot_ps(outside, own);
    if (_mm256_testz_ps(inside, inside)) return;
    __m256 z = _mm256_div_ps(
        one, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w0, kk0), _mm256_mul_ps(w1, kk1)), _mm256_mul_ps(w2, kk2)));
    // A vertex without depth makes its triangle nearest (0).
    if (depthless_a || depthless_b)
        z = _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_setr_m128i(_mm_set1_epi32(-(int32_t)depthless_a),
                                                                   _mm_set1_epi32(-(int32_t)depthless_b))),
                             z);
    InterpDepthCell *const row = cells + (rows - 1) * INTERP_DEPTH_COLUMNS;
    const __m256 split =
        _mm256_permutevar8x32_ps(_mm256_loadu_ps(&row->depth), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const __m128 depth = _mm256_castps256_ps128(split), old_frames = _mm256_extractf128_ps(split, 1);
    const __m128 frame4 = _mm256_castps256_ps128(_mm256_castsi256_ps(frames));
    const __m128 same = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(old_frames), _mm_castps_si128(frame4)));
    const __m128 za = _mm256_castps256_ps128(z), zb = _mm256_extractf128_ps(z, 1);
    const __m128 take_a = _mm_andnot_ps(_mm_andnot_ps(_mm_cmplt_ps(za, depth), same), _mm256_castps256_ps128(inside));
    const __m128 depth_a = _mm_blendv_ps(depth, za, take_a);
    const __m128 nearer_b = _mm_blendv_ps(_mm_cmplt_ps(zb, depth), _mm_cmplt_ps(zb, za), take_a);
    const __m128 take_b =
        _mm_andnot_ps(_mm_andnot_ps(nearer_b, _mm_or_ps(same, take_a)), _mm256_extractf128_ps(inside, 1));
    const __m128 new_depth = _mm_blendv_ps(depth_a, zb, take_b);
    const __m128 new_frame = _mm_blendv_ps(old_frames, frame4, _mm_or_ps(take_a, take_b));
    _mm256_storeu_ps(&row->depth,
                     _mm256_setr_m128(_mm_unpacklo_ps(new_depth, new_frame), _mm_unpackhi_ps(new_depth, new_frame)));
}

// Both triangles of a call set up together, the first in the lower four
// lanes and the second in the upper four: lane by lane the operations of
// RasterTriangle. Their cells together when they fall in one block of four
// columns and rows inside the row, else each after the other as
// RasterTriangle draws them.
__attribute__((target("avx2"))) static inline void RasterTrianglePair(InterpDepthMap &map, uint32_t frame, __m256 p0,
                                                                      __m256 p1, __m256 p2, __m256 d, __m256 clip) {
    const __m256 d1 = _mm256_sub_ps(p1, p0), d2 = _mm256_sub_ps(p2, p0);
    const __m256 products = _mm256_mul_ps(d1, _mm256_shuffle_ps(d2, d2, _MM_SHUFFLE(3, 2, 0, 1)));
    const __m256 area = _mm256_sub_ps(products, _mm256_shuffle_ps(products, products, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m256 size = _mm256_and_ps(area, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    const __m256 least = _mm256_min_ps(p0, _mm256_min_ps(p1, p2)), most = _mm256_max_ps(p0, _mm256_max_ps(p1, p2));
    const __m256 box = _mm256_shuffle_ps(least, most, _MM_SHUFFLE(1, 0, 1, 0));
    // Both triangles' block guessed from the least position of both.
    const BlockGuess guessed =
        GuessBlock(map, _mm_min_ps(_mm256_castps256_ps128(least), _mm256_extractf128_ps(least, 1)));
    const __m256 bounds =
        _mm256_shuffle_ps(_mm256_max_ps(clip, box), _mm256_min_ps(clip, box), _MM_SHUFFLE(3, 2, 1, 0));
    const __m256 limits = _mm256_setr_ps(INTERP_DEPTH_COLUMNS, INTERP_DEPTH_ROWS, INTERP_DEPTH_COLUMNS - 1,
                                         INTERP_DEPTH_ROWS - 1, INTERP_DEPTH_COLUMNS, INTERP_DEPTH_ROWS,
                                         INTERP_DEPTH_COLUMNS - 1, INTERP_DEPTH_ROWS - 1);
    const __m256 at = _mm256_min_ps(
        _mm256_max_ps(_mm256_sub_ps(_mm256_mul_ps(bounds, _mm256_set1_ps(0.25f)), _mm256_set1_ps(0.5f)),
                      _mm256_set1_ps(-1.0f)),
        limits);
    const __m256i whole = _mm256_cvttps_epi32(at);
    const __m256 truncated = _mm256_cvtepi32_ps(whole);
    const __m256i firsts = _mm256_setr_epi32(-1, -1, 0, 0, -1, -1, 0, 0);
    const __m256i up = _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(truncated, at, _CMP_LT_OQ)), firsts);
    const __m256i down = _mm256_andnot_si256(firsts, _mm256_castps_si256(_mm256_cmp_ps(at, truncated, _CMP_LT_OQ)));
    const __m256i positive =
        _mm256_or_si256(_mm256_castps_si256(_mm256_cmp_ps(at, _mm256_setzero_ps(), _CMP_GT_OQ)),
                        _mm256_andnot_si256(firsts, _mm256_set1_epi32(-1)));
    const __m256i cells = _mm256_and_si256(_mm256_add_epi32(_mm256_sub_epi32(whole, up), down), positive);
    // Lane 0 of each half: the area is large enough and finite, and its
    // sign; lanes 0 and 1: a first cell past the last.
    const uint32_t usable = (uint32_t)_mm256_movemask_ps(
        _mm256_and_ps(_mm256_cmp_ps(size, _mm256_set1_ps(kMinDoubledArea), _CMP_GE_OQ),
                      _mm256_cmp_ps(size, _mm256_set1_ps(3.40282347e38f), _CMP_LE_OQ)));
    const uint32_t empty = (uint32_t)_mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_cmpgt_epi32(cells, _mm256_shuffle_epi32(cells, _MM_SHUFFLE(1, 0, 3, 2)))));
    const bool draw_a = (usable & 1) && !(empty & 3), draw_b = (usable & 0x10) && !(empty & 0x30);
    if (!draw_a && !draw_b) return;
    const __m256 xy01 = _mm256_unpacklo_ps(p0, p1);
    const __m256 xs = _mm256_shuffle_ps(xy01, p2, _MM_SHUFFLE(0, 0, 1, 0)),
                 ys = _mm256_shuffle_ps(xy01, p2, _MM_SHUFFLE(1, 1, 3, 2));
    const __m256 ax = _mm256_shuffle_ps(xs, xs, _MM_SHUFFLE(0, 0, 2, 1)),
                 ay = _mm256_shuffle_ps(ys, ys, _MM_SHUFFLE(0, 0, 2, 1));
    const __m256 ex = _mm256_sub_ps(_mm256_shuffle_ps(xs, xs, _MM_SHUFFLE(0, 1, 0, 2)), ax);
    const __m256 ey = _mm256_sub_ps(_mm256_shuffle_ps(ys, ys, _MM_SHUFFLE(0, 1, 0, 2)), ay);
    const uint32_t deep = (uint32_t)_mm256_movemask_ps(_mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_GT_OQ));
    const bool depthless_a = (deep & 7) != 7, depthless_b = (deep & 0x70) != 0x70;
    // The depth weights (unused where depthless) with the sign of each area
    // (1 / (A d) is 1 / (|A| d) with the sign of A, exactly), and the signs.
    const __m256 k =
        _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(_mm256_shuffle_ps(area, area, _MM_SHUFFLE(0, 0, 0, 0)), d));
    const uint32_t positive_area = (uint32_t)_mm256_movemask_ps(_mm256_cmp_ps(area, _mm256_setzero_ps(), _CMP_GT_OQ));
    const bool negative_a = !(positive_area & 1), negative_b = !(positive_area & 0x10);
    alignas(32) int32_t c[8];
    _mm256_store_si256((__m256i *)c, cells);
    if (draw_a && draw_b) {
        // The block of both: first cells the least, last cells the most.
        const __m256i swapped = _mm256_permute2x128_si256(cells, cells, 0x01);
        const __m256i block = _mm256_blend_epi32(_mm256_min_epi32(cells, swapped), _mm256_max_epi32(cells, swapped),
                                                 0xcc);
        const int32_t first_column = _mm256_cvtsi256_si32(block);
        const int32_t first_row = _mm256_extract_epi32(block, 1);
        const int32_t last_column = _mm256_extract_epi32(block, 2), last_row = _mm256_extract_epi32(block, 3);
        // With the guess wrong (the clip or a position off the half pixels
        // moved the block), each triangle as RasterTriangle draws it: the
        // same cells in the same order.
        if (first_column == guessed.column && first_row == guessed.row && last_column - first_column < 4 &&
            last_row - first_row < 4 && first_column + 4 <= INTERP_DEPTH_COLUMNS) {
            InterpDepthCell *const at = guessed.at;
            const float *const column_centres = guessed.columns;
            const float *const row_centres = guessed.rows;
            const int32_t rows = last_row - first_row + 1;
            const bool one_range = _mm256_movemask_epi8(_mm256_cmpeq_epi32(cells, swapped)) == -1;
            const __m256i range =
                one_range ? _mm256_load_si256((const __m256i *)kBlockLanes[last_column - first_column])
                          : _mm256_sub_epi32(cells, _mm256_shuffle_epi32(block, _MM_SHUFFLE(1, 0, 1, 0)));
#define KV_PAIR(a, b, one)                                                                                           \
    RasterBlockPair<a, b, one>(at, rows, column_centres, row_centres, range, ax, ay, ex, ey, k, frame,            \
                               depthless_a, depthless_b)
            if (one_range) {
                if (!negative_a && !negative_b) KV_PAIR(false, false, true);
                else if (negative_a && negative_b) KV_PAIR(true, true, true);
                else if (negative_a) KV_PAIR(true, false, true);
                else KV_PAIR(false, true, true);
            } else {
                if (!negative_a && !negative_b) KV_PAIR(false, false, false);
                else if (negative_a && negative_b) KV_PAIR(true, true, false);
                else if (negative_a) KV_PAIR(true, false, false);
                else KV_PAIR(false, true, false);
            }
#undef KV_PAIR
            return;
        }
    }
    if (draw_a) {
        const __m128 ka = _mm256_castps256_ps128(k);
        const BlockGuess guess_a = GuessBlock(map, _mm256_castps256_ps128(least));
        if (negative_a)
            RasterCells<true, true>(map, frame, c[0], c[2], c[1], c[3], _mm256_castps256_ps128(ax),
                                    _mm256_castps256_ps128(ay), _mm256_castps256_ps128(ex),
                                    _mm256_castps256_ps128(ey), ka, depthless_a, guess_a);
        else
            RasterCells<false, true>(map, frame, c[0], c[2], c[1], c[3], _mm256_castps256_ps128(ax),
                                     _mm256_castps256_ps128(ay), _mm256_castps256_ps128(ex),
                                     _mm256_castps256_ps128(ey), ka, depthless_a, guess_a);
    }
    if (draw_b) {
        const __m128 kb = _mm256_extractf128_ps(k, 1);
        const BlockGuess guess_b = GuessBlock(map, _mm256_extractf128_ps(least, 1));
        if (negative_b)
            RasterCells<true, true>(map, frame, c[4], c[6], c[5], c[7], _mm256_extractf128_ps(ax, 1),
                                    _mm256_extractf128_ps(ay, 1), _mm256_extractf128_ps(ex, 1),
                                    _mm256_extractf128_ps(ey, 1), kb, depthless_b, guess_b);
        else
            RasterCells<false, true>(map, frame, c[4], c[6], c[5], c[7], _mm256_extractf128_ps(ax, 1),
                                     _mm256_extractf128_ps(ay, 1), _mm256_extractf128_ps(ex, 1),
                                     _mm256_extractf128_ps(ey, 1), kb, depthless_b, guess_b);
    }
}
#endif

// A triangle of placed vertices: p0..p2 hold (x, y) in lanes 0 and 1, d the
// three depths in lanes 0-2. The same operations, value by value, as the
// plain build's RasterTriangle; a bound's zero sign aside, which changes no
// cell.
template <bool kWide>
static void RasterTriangle(InterpDepthMap &map, uint32_t frame, __m128 p0, __m128 p1, __m128 p2, __m128 d,
                           __m128 clip) {
    // Doubled area (x1 - x0)(y2 - y0) - (y1 - y0)(x2 - x0).
    const __m128 d1 = _mm_sub_ps(p1, p0), d2 = _mm_sub_ps(p2, p0);
    const __m128 products = _mm_mul_ps(d1, _mm_shuffle_ps(d2, d2, _MM_SHUFFLE(3, 2, 0, 1)));
    const __m128 area = _mm_sub_ss(products, Lane1(products));
    const float size = _mm_cvtss_f32(_mm_and_ps(area, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))));
    if (!(size >= kMinDoubledArea) || !(size <= 3.40282347e38f)) return;
    // (left, top, right, bottom), clipped: the clip loses to a NaN.
    const __m128 least = _mm_min_ps(p0, _mm_min_ps(p1, p2)), most = _mm_max_ps(p0, _mm_max_ps(p1, p2));
    const __m128 box = _mm_movelh_ps(least, most);
    const __m128 bounds = _mm_shuffle_ps(_mm_max_ps(clip, box), _mm_min_ps(clip, box), _MM_SHUFFLE(3, 2, 1, 0));
    // Cells whose centre (c + 0.5) x 4 lies in [left, right], within the
    // map: the first at or right of left (never below 0), the last at or
    // left of right (at most the map's last). The bounds go to -1 below and
    // one past the map above first: a bound past the picture's sides, or
    // left right of right, then leaves no cell.
    const __m128 at = _mm_min_ps(
        _mm_max_ps(_mm_sub_ps(_mm_mul_ps(bounds, _mm_set1_ps(0.25f)), _mm_set1_ps(0.5f)), _mm_set1_ps(-1.0f)),
        _mm_setr_ps(INTERP_DEPTH_COLUMNS, INTERP_DEPTH_ROWS, INTERP_DEPTH_COLUMNS - 1, INTERP_DEPTH_ROWS - 1));
    const __m128i whole = _mm_cvttps_epi32(at);
    const __m128 truncated = _mm_cvtepi32_ps(whole);
    const __m128i up = _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(truncated, at)), _mm_setr_epi32(-1, -1, 0, 0));
    const __m128i down = _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(at, truncated)), _mm_setr_epi32(0, 0, -1, -1));
    const __m128i positive =
        _mm_or_si128(_mm_castps_si128(_mm_cmpgt_ps(at, _mm_setzero_ps())), _mm_setr_epi32(0, 0, -1, -1));
    const __m128i cells = _mm_and_si128(_mm_add_epi32(_mm_sub_epi32(whole, up), down), positive);
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(cells, _mm_shuffle_epi32(cells, _MM_SHUFFLE(1, 0, 3, 2))))) &
        3)
        return;
    const int32_t first_column = _mm_cvtsi128_si32(cells), first_row = _mm_cvtsi128_si32(_mm_shuffle_epi32(cells, 1));
    const int32_t last_column = _mm_cvtsi128_si32(_mm_shuffle_epi32(cells, 2));
    const int32_t last_row = _mm_cvtsi128_si32(_mm_shuffle_epi32(cells, 3));
    // Weight of vertex k: the edge opposite it, from a = k + 1 to b = k + 2;
    // the depth weights fold in 1 / A and 1 / depth: 1 / (A d) is
    // 1 / (|A| d) with the sign of A, exactly (the rounding is symmetric).
    const __m128 xy01 = _mm_unpacklo_ps(p0, p1);
    const __m128 xs = _mm_shuffle_ps(xy01, p2, _MM_SHUFFLE(0, 0, 1, 0)),
                 ys = _mm_shuffle_ps(xy01, p2, _MM_SHUFFLE(1, 1, 3, 2));
    const __m128 ax = _mm_shuffle_ps(xs, xs, _MM_SHUFFLE(0, 0, 2, 1)),
                 ay = _mm_shuffle_ps(ys, ys, _MM_SHUFFLE(0, 0, 2, 1));
    const __m128 ex = _mm_sub_ps(_mm_shuffle_ps(xs, xs, _MM_SHUFFLE(0, 1, 0, 2)), ax);
    const __m128 ey = _mm_sub_ps(_mm_shuffle_ps(ys, ys, _MM_SHUFFLE(0, 1, 0, 2)), ay);
    const bool depthless = (_mm_movemask_ps(_mm_cmpgt_ps(d, _mm_setzero_ps())) & 7) != 7;
    const __m128 k = depthless ? _mm_setzero_ps() : _mm_div_ps(_mm_set1_ps(1.0f), _mm_mul_ps(Lane0(area), d));
    BlockGuess guess = {};
    if (kWide) guess = GuessBlock(map, least);
    if (_mm_cvtss_f32(area) > 0.0f)
        RasterCells<false, kWide>(map, frame, first_column, last_column, first_row, last_row, ax, ay, ex, ey, k,
                                  depthless, guess);
    else
        RasterCells<true, kWide>(map, frame, first_column, last_column, first_row, last_row, ax, ay, ex, ey, k,
                                 depthless, guess);
}

#if defined(KV_DEPTH_AVX2)
// Both triangles of a call, all their vertices usable: their depths, 0
// where there is none or it is not finite, and the pair drawn.
__attribute__((target("avx2"))) static inline void RasterPlacedPair(InterpDepthMap &map, uint32_t frame,
                                                                    const __m128 *placed, const float *depths,
                                                                    const uint8_t *indices, __m128 clip) {
    const uint32_t a0 = indices[0], a1 = indices[1], a2 = indices[2];
    const uint32_t b0 = indices[3], b1 = indices[4], b2 = indices[5];
    __m256 d = _mm256_setzero_ps();
    if (depths) {
        d = _mm256_setr_ps(depths[a0], depths[a1], depths[a2], depths[a2], depths[b0], depths[b1], depths[b2],
                           depths[b2]);
        d = _mm256_and_ps(d, _mm256_cmp_ps(_mm256_and_ps(d, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff))),
                                           _mm256_set1_ps(3.40282347e38f), _CMP_LE_OQ));
    }
    RasterTrianglePair(map, frame, _mm256_setr_m128(placed[a0], placed[b0]), _mm256_setr_m128(placed[a1], placed[b1]),
                       _mm256_setr_m128(placed[a2], placed[b2]), d, _mm256_setr_m128(clip, clip));
}

// The same for a quad's (0, 1, 2) and (1, 3, 2): its four depths read at
// once.
__attribute__((target("avx2"))) static inline void RasterPlacedQuad(InterpDepthMap &map, uint32_t frame,
                                                                    const __m128 *placed, const float *depths,
                                                                    __m128 clip) {
    __m256 d = _mm256_setzero_ps();
    if (depths) {
        const __m128 four = _mm_loadu_ps(depths);
        const __m128 magnitude = _mm_and_ps(four, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
        const __m128 usable = _mm_and_ps(four, _mm_cmple_ps(magnitude, _mm_set1_ps(3.40282347e38f)));
        d = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(usable), _mm256_setr_epi32(0, 1, 2, 2, 1, 3, 2, 2));
    }
    RasterTrianglePair(map, frame, _mm256_setr_m128(placed[0], placed[1]), _mm256_setr_m128(placed[1], placed[3]),
                       _mm256_setr_m128(placed[2], placed[2]), d, _mm256_setr_m128(clip, clip));
}
#endif

// The local indices of a quad's two triangles, (0, 1, 2) and (1, 3, 2), as
// the first four bytes and the last two read from memory.
static const uint32_t kQuadHead = 0x01020100u;
static const uint16_t kQuadTail = 0x0203u;

// Whether six local indices are a quad's.
static inline bool IsQuad(const uint8_t *indices) {
    uint32_t head;
    uint16_t tail;
    memcpy(&head, indices, sizeof head);
    memcpy(&tail, indices + 4, sizeof tail);
    return head == kQuadHead && tail == kQuadTail;
}

// A vertex at or past the hidden corner in both coordinates of its staged
// position, where that position is the one placed (no precise one taken):
// unusable whatever the view.
static inline bool HiddenAtItsOwnPosition(const PsxVertex &p, bool use_precise) {
    return p.x <= (int32_t)kHiddenCopy && p.y <= (int32_t)kHiddenCopy && !(use_precise && p.precise_depth > 0.0f);
}

// Bit b of this mask is set for the four compare bits b = (hidden x, hidden
// y, finite x, finite y) of an unusable vertex: a hidden copy, or not finite.
static const uint32_t kUnusable = 0x8fff;

// Places each named vertex (local index) once: region position (x, y) in
// lanes 0 and 1. Returns the unusable ones (not finite, or a ghost's hidden
// real copy) as a mask. A vertex's precise position is taken where
// use_precise and it has one.
template <bool kSqueezed>
static uint32_t PlaceVertices(const PsxVertex *vertices, uint32_t named, bool use_precise, const InterpDepthView &view,
                              __m128 origin, __m128 *placed) {
    const __m128 offset = _mm_castpd_ps(_mm_load_sd((const double *)&view.offset_x));
    const __m128 hidden_at = _mm_set1_ps(kHiddenCopy);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 largest = _mm_set1_ps(3.40282347e38f);
    uint32_t skipped = 0;
    for (uint32_t fresh = named; fresh != 0; fresh &= fresh - 1) {
        const uint32_t local = (uint32_t)__builtin_ctz(fresh);
        const PsxVertex &p = vertices[local];
        __m128 xy;
        if (use_precise && p.precise_depth > 0.0f) {
            xy = _mm_castpd_ps(_mm_load_sd((const double *)&p.precise_x));
        } else {
            int32_t packed;
            memcpy(&packed, &p.x, sizeof packed);
            const __m128i words = _mm_cvtsi32_si128(packed);
            xy = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16));
        }
        const __m128 hidden = _mm_cmple_ps(xy, hidden_at);
        xy = _mm_add_ps(xy, offset);
        if (kSqueezed) {
            const float x = (_mm_cvtss_f32(xy) - view.centre) * view.squeeze + view.centre;
            xy = _mm_move_ss(xy, _mm_set_ss(x));
        }
        xy = _mm_sub_ps(xy, origin);
        placed[local] = xy;
        const __m128 finite = _mm_cmple_ps(_mm_and_ps(xy, magnitude), largest);
        const uint32_t bits = (uint32_t)_mm_movemask_ps(_mm_shuffle_ps(hidden, finite, _MM_SHUFFLE(1, 0, 1, 0)));
        skipped |= ((kUnusable >> bits) & 1) << local;
    }
    return skipped;
}

// The same for vertices 0-3, or 0-2 (three: the third taken twice), two to
// a register: (x, y) of one vertex in lanes 0 and 1, of the next in lanes 2
// and 3; the same operations, lane by lane.
template <bool kSqueezed>
static uint32_t PlaceFirstVertices(const PsxVertex *vertices, bool four, bool use_precise, const InterpDepthView &view,
                                   __m128 origin, __m128 *placed) {
    const PsxVertex *const v[4] = {&vertices[0], &vertices[1], &vertices[2], &vertices[four ? 3 : 2]};
    int32_t packed[4];
    for (int32_t i = 0; i < 4; ++i) memcpy(&packed[i], &v[i]->x, sizeof packed[i]);
    const __m128i words = _mm_setr_epi32(packed[0], packed[1], packed[2], packed[3]);
    __m128 xy[2] = {_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16)),
                    _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16))};
    if (use_precise) {
        for (int32_t h = 0; h < 2; ++h) {
            const PsxVertex &a = *v[2 * h], &b = *v[2 * h + 1];
            const __m128 precise = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd((const double *)&a.precise_x)),
                                                (const __m64 *)&b.precise_x);
            const __m128 use = _mm_cmpgt_ps(_mm_setr_ps(a.precise_depth, a.precise_depth, b.precise_depth,
                                                        b.precise_depth),
                                            _mm_setzero_ps());
            xy[h] = _mm_or_ps(_mm_and_ps(use, precise), _mm_andnot_ps(use, xy[h]));
        }
    }
    const __m128 offset_half = _mm_castpd_ps(_mm_load_sd((const double *)&view.offset_x));
    const __m128 offset = _mm_movelh_ps(offset_half, offset_half), at = _mm_movelh_ps(origin, origin);
    const __m128 hidden_at = _mm_set1_ps(kHiddenCopy);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 largest = _mm_set1_ps(3.40282347e38f);
    uint32_t hidden = 0, finite = 0;
    for (int32_t h = 0; h < 2; ++h) {
        hidden |= (uint32_t)_mm_movemask_ps(_mm_cmple_ps(xy[h], hidden_at)) << (4 * h);
        __m128 q = _mm_add_ps(xy[h], offset);
        if (kSqueezed) {
            const __m128 centre = _mm_set1_ps(view.centre);
            const __m128 squeezed = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(q, centre), _mm_set1_ps(view.squeeze)), centre);
            const __m128 xs = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
            q = _mm_or_ps(_mm_and_ps(xs, squeezed), _mm_andnot_ps(xs, q));
        }
        q = _mm_sub_ps(q, at);
        placed[2 * h] = q;
        placed[2 * h + 1] = _mm_movehl_ps(q, q);
        finite |= (uint32_t)_mm_movemask_ps(_mm_cmple_ps(_mm_and_ps(q, magnitude), largest)) << (4 * h);
    }
    // Vertex i has bits 2i (x) and 2i + 1 (y): unusable when hidden in both
    // or not finite in either; the bits 0, 2, 4, 6 then go to 0-3.
    uint32_t skipped = ((hidden & (hidden >> 1)) | ~(finite & (finite >> 1))) & 0x55;
    if (!skipped) return 0;
    skipped = (skipped | (skipped >> 1)) & 0x33;
    skipped = (skipped | (skipped >> 2)) & 0x0f;
    return four ? skipped : skipped & 7;
}

// Rasterizes a primitive whose vertex i is own[i] with depth own_depths[i]
// (own_depths may be null: no depth).
template <bool kWide>
static inline void RasterPrimitive(const InterpDepthView *view, const PsxVertex *own, const float *own_depths,
                                   const uint8_t *indices, uint32_t index_count, uint32_t how) {
    const uint32_t frame = g_interp.frame_number;
    const InterpSavedRegion &region = g_interp.saved_region[frame & 1];
    if (!view || !own || !indices || frame == 0 || region.frame != frame) return;
    if (index_count < 3 || own[0].a != 255) return;
    InterpDepthMap &map = g_interp_depth[how & INTERP_DEPTH_TO_MIDPOINT ? (uint32_t)INTERP_DEPTH_MIDPOINT : (frame & 1)];
    const bool use_precise = (how & INTERP_DEPTH_PRECISE) != 0;
    // The triangles (at most two) whose local indices are all in range, and
    // the vertices they name.
    const uint32_t triangles = index_count >= 6 ? 2 : 1;
    uint32_t named[2] = {0, 0};
    // The common orders first: a quad's (0, 1, 2) and (1, 3, 2), a
    // triangle's (0, 1, 2).
    bool quad = triangles == 2 && IsQuad(indices);
    if (quad) {
        named[0] = 0x07;
        named[1] = 0x0e;
    } else if (triangles == 1 && indices[0] == 0 && indices[1] == 1 && indices[2] == 2) {
        named[0] = 0x07;
    } else {
        for (uint32_t t = 0; t < triangles; ++t) {
            const uint32_t l0 = indices[3 * t], l1 = indices[3 * t + 1], l2 = indices[3 * t + 2];
            if (l0 < INTERP_MAX_VERTICES && l1 < INTERP_MAX_VERTICES && l2 < INTERP_MAX_VERTICES)
                named[t] = (1u << l0) | (1u << l1) | (1u << l2);
        }
    }
    // A ghost's hidden real copy: no triangle that names its first vertex is
    // drawn (a quad's second triangle names its fourth).
    if (HiddenAtItsOwnPosition(own[0], use_precise)) {
        if (quad && HiddenAtItsOwnPosition(own[3], use_precise)) return;
        quad = false;
        named[0] = named[0] & 1 ? 0 : named[0];
        named[1] = named[1] & 1 ? 0 : named[1];
        if (!(named[0] | named[1])) return;
    }
    const __m128 origin = _mm_setr_ps((float)region.x, (float)region.row, 0.0f, 0.0f);
    const uint32_t all = named[0] | named[1];
    __m128 placed[INTERP_MAX_VERTICES];
    uint32_t skipped;
    if (all == 0x0f || all == 0x07) {
        const bool four = all == 0x0f;
        skipped = view->squeeze != 1.0f ? PlaceFirstVertices<true>(own, four, use_precise, *view, origin, placed)
                                        : PlaceFirstVertices<false>(own, four, use_precise, *view, origin, placed);
    } else {
        skipped = view->squeeze != 1.0f ? PlaceVertices<true>(own, all, use_precise, *view, origin, placed)
                                        : PlaceVertices<false>(own, all, use_precise, *view, origin, placed);
    }
    const __m128 clip = _mm_loadu_ps(&view->clip_left);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
#if defined(KV_DEPTH_AVX2)
    if (kWide && quad && !skipped) {
        RasterPlacedQuad(map, frame, placed, own_depths, clip);
        return;
    }
    if (kWide && triangles == 2 && named[0] && named[1] && !((named[0] | named[1]) & skipped)) {
        RasterPlacedPair(map, frame, placed, own_depths, indices, clip);
        return;
    }
#endif
    for (uint32_t t = 0; t < triangles; ++t) {
        if (!named[t] || (named[t] & skipped)) continue;
        const uint32_t l0 = indices[3 * t], l1 = indices[3 * t + 1], l2 = indices[3 * t + 2];
        // The depths, 0 where there is none or it is not finite.
        __m128 d = _mm_setzero_ps();
        if (own_depths) {
            d = _mm_setr_ps(own_depths[l0], own_depths[l1], own_depths[l2], own_depths[l2]);
            d = _mm_and_ps(d, _mm_cmple_ps(_mm_and_ps(d, magnitude), _mm_set1_ps(3.40282347e38f)));
        }
        RasterTriangle<kWide>(map, frame, placed[l0], placed[l1], placed[l2], d, clip);
    }
}

// The raster is compiled twice from the same code: for SSE2, and with the
// VEX encoding of AVX2 (three operands: no register copies), picked once by
// what the processor offers. Neither enables FMA and floating-point
// contraction is off (ISO C++), so both give the same bits.
using RasterFunction = void (*)(const InterpDepthView *, const PsxVertex *, const float *, const uint8_t *, uint32_t,
                                uint32_t);

__attribute__((flatten)) static void RasterSse2(const InterpDepthView *view, const PsxVertex *own,
                                                const float *own_depths, const uint8_t *indices,
                                                uint32_t index_count, uint32_t how) {
    RasterPrimitive<false>(view, own, own_depths, indices, index_count, how);
}

#if defined(KV_DEPTH_AVX2)
__attribute__((target("avx2"), flatten, hot)) static void RasterAvx2(const InterpDepthView *view, const PsxVertex *own,
                                                                     const float *own_depths, const uint8_t *indices,
                                                                     uint32_t index_count, uint32_t how) {
    RasterPrimitive<true>(view, own, own_depths, indices, index_count, how);
}
#endif

static RasterFunction g_raster;

static RasterFunction PickRaster(bool wide) {
#if defined(KV_DEPTH_AVX2)
    if (wide && __builtin_cpu_supports("avx2")) return RasterAvx2;
#else
    (void)wide;
#endif
    return RasterSse2;
}

bool InterpDepthUseWide(bool wide) {
    g_raster = PickRaster(wide);
    return g_raster != RasterSse2;
}

// A ghost's hidden real copy whose triangles all name its hidden corner (a
// triangle naming its first vertex, a quad hidden at its first and fourth)
// draws nothing: known before the raster's code is entered.
static bool HiddenCopyDrawsNothing(const PsxVertex *own, const uint8_t *indices, uint32_t index_count,
                                   bool use_precise) {
    if (!indices || index_count < 3 || !HiddenAtItsOwnPosition(own[0], use_precise)) return false;
    if (index_count < 6) return indices[0] == 0 || indices[1] == 0 || indices[2] == 0;
    return IsQuad(indices) && HiddenAtItsOwnPosition(own[3], use_precise);
}

INTERP_HOT void InterpDepthRasterOwn(const InterpDepthView *view, const PsxVertex *own, const float *own_depths,
                                     const uint8_t *indices, uint32_t index_count, uint32_t how) {
    if (own && own[0].x <= (int32_t)kHiddenCopy &&
        HiddenCopyDrawsNothing(own, indices, index_count, (how & INTERP_DEPTH_PRECISE) != 0))
        return;
    if (!g_raster) g_raster = PickRaster(true);
    g_raster(view, own, own_depths, indices, index_count, how);
}

void InterpDepthRaster(bool midpoint, const InterpDepthView *view, const PsxVertex *vertices, const float *depths,
                       const uint8_t *indices, uint32_t index_count, uint32_t first, bool use_precise) {
    InterpDepthRasterOwn(view, vertices ? vertices + first : nullptr, depths ? depths + first : nullptr, indices,
                         index_count,
                         (midpoint ? INTERP_DEPTH_TO_MIDPOINT : 0u) | (use_precise ? INTERP_DEPTH_PRECISE : 0u));
}
#else
// The map a primitive of the current frame is drawn into; null when nothing
// is drawn (no frame or no picture region of this frame, no triangle, or a
// primitive that is not opaque).
static InterpDepthMap *RasterMap(bool midpoint, const InterpDepthView *view, const PsxVertex *vertices,
                                 const uint8_t *indices, uint32_t index_count, uint32_t first) {
    const uint32_t frame = g_interp.frame_number;
    if (!view || !vertices || !indices || frame == 0 || g_interp.saved_region[frame & 1].frame != frame) return nullptr;
    if (index_count < 3 || vertices[first].a != 255) return nullptr;
    return &g_interp_depth[midpoint ? (uint32_t)INTERP_DEPTH_MIDPOINT : (frame & 1)];
}

// A triangle in region pixels with its vertex depths.
struct DepthTriangle {
    float x[3], y[3], d[3];
};

// The first cell whose centre lies at or right of an edge at `at` pixels
// (at most the picture's last cell plus a quarter), never below 0:
// max(ceil(at / 4 - 0.5), 0) in integers.
static inline int32_t FirstCell(float at) {
    const float c = at / kCellPixels - 0.5f;
    if (!(c > 0.0f)) return 0;
    const int32_t whole = (int32_t)c;
    return whole + ((float)whole < c ? 1 : 0);
}

// The last cell whose centre lies at or left of an edge at `at` pixels (at
// least 0), at most `last`: min(floor(at / 4 - 0.5), last) in integers.
static inline int32_t LastCell(float at, int32_t last) {
    const float c = at / kCellPixels - 0.5f;
    if (c >= (float)last) return last;
    return c < 0.0f ? -1 : (int32_t)c;
}

// Of finite values (the corners of a placed triangle), as InterpMinf and
// InterpMaxf have them.
static inline float Least(float a, float b) { return a < b ? a : b; }
static inline float Most(float a, float b) { return a > b ? a : b; }

static void RasterTriangle(InterpDepthMap &map, uint32_t frame, const DepthTriangle &t, const InterpDepthView &v) {
    const float area = Edge(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2]);
    if (!(fabsf(area) >= kMinDoubledArea) || !isfinite(area)) return;
    float left = Least(t.x[0], Least(t.x[1], t.x[2])), right = Most(t.x[0], Most(t.x[1], t.x[2]));
    float top = Least(t.y[0], Least(t.y[1], t.y[2])), bottom = Most(t.y[0], Most(t.y[1], t.y[2]));
    left = InterpMaxf(left, v.clip_left);
    right = InterpMinf(right, v.clip_right);
    top = InterpMaxf(top, v.clip_top);
    bottom = InterpMinf(bottom, v.clip_bottom);
    if (!(left <= right) || !(top <= bottom)) return;
    if (right < 0.0f || left > kPictureRight || bottom < 0.0f || top > kPictureBottom) return;
    // Cells whose centre (c + 0.5) x 4 lies in [left, right], within the map.
    const int32_t first_column = FirstCell(left), last_column = LastCell(right, INTERP_DEPTH_COLUMNS - 1);
    const int32_t first_row = FirstCell(top), last_row = LastCell(bottom, INTERP_DEPTH_ROWS - 1);
    if (first_column > last_column || first_row > last_row) return;
    const bool depthless = !(t.d[0] > 0.0f) || !(t.d[1] > 0.0f) || !(t.d[2] > 0.0f);
    // Weight of vertex k: the edge opposite it, from a = k + 1 to b = k + 2,
    // taken with the sign of the area; the depth weights fold in 1 / |A| and
    // 1 / depth.
    const float ax[3] = {t.x[1], t.x[2], t.x[0]}, ay[3] = {t.y[1], t.y[2], t.y[0]};
    const float ex[3] = {t.x[2] - t.x[1], t.x[0] - t.x[2], t.x[1] - t.x[0]};
    const float ey[3] = {t.y[2] - t.y[1], t.y[0] - t.y[2], t.y[1] - t.y[0]};
    float k[3] = {0.0f, 0.0f, 0.0f};
    if (!depthless) {
        const float a = fabsf(area);
        k[0] = 1.0f / (a * t.d[0]);
        k[1] = 1.0f / (a * t.d[1]);
        k[2] = 1.0f / (a * t.d[2]);
    }
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    const int32_t columns = last_column - first_column + 1;
    // Each column's share of the three weights, the same in every row.
    float across[3][INTERP_DEPTH_COLUMNS];
    for (int32_t i = 0; i < columns; ++i) {
        const float px = (float)(first_column + i) + 0.5f;
        const float x = px * kCellPixels;
        across[0][i] = ey[0] * (x - ax[0]);
        across[1][i] = ey[1] * (x - ax[1]);
        across[2][i] = ey[2] * (x - ax[2]);
    }
    for (int32_t row = first_row; row <= last_row; ++row) {
        const float py = (row + 0.5f) * kCellPixels;
        const float rows0 = ex[0] * (py - ay[0]), rows1 = ex[1] * (py - ay[1]), rows2 = ex[2] * (py - ay[2]);
        InterpDepthCell *cells = map.cells[row] + first_column;
        for (int32_t i = 0; i < columns; ++i) {
            const float w0 = (rows0 - across[0][i]) * sign;
            const float w1 = (rows1 - across[1][i]) * sign;
            const float w2 = (rows2 - across[2][i]) * sign;
            if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
            // A vertex without depth makes the triangle nearest (0).
            const float z = depthless ? 0.0f : 1.0f / (w0 * k[0] + w1 * k[1] + w2 * k[2]);
            InterpDepthCell &cell = cells[i];
            if (cell.frame != frame || z < cell.depth) {
                cell.frame = frame;
                cell.depth = z;
            }
        }
    }
}


void InterpDepthRaster(bool midpoint, const InterpDepthView *view, const PsxVertex *vertices, const float *depths,
                       const uint8_t *indices, uint32_t index_count, uint32_t first, bool use_precise) {
    InterpDepthMap *const target = RasterMap(midpoint, view, vertices, indices, index_count, first);
    if (!target) return;
    InterpDepthMap &map = *target;
    const uint32_t frame = g_interp.frame_number;
    const InterpSavedRegion &region = g_interp.saved_region[frame & 1];
    const bool squeezed = view->squeeze != 1.0f;
    const float region_x = (float)region.x, region_row = (float)region.row;
    // Each vertex the triangles name, placed once: region position, depth,
    // and whether it is unusable (not finite) or a ghost's hidden real copy
    // (a bit each).
    float vx[INTERP_MAX_VERTICES], vy[INTERP_MAX_VERTICES], vd[INTERP_MAX_VERTICES];
    uint32_t placed = 0, skipped = 0;
    for (uint32_t base = 0; base + 3 <= index_count && base < INTERP_MAX_VERTICES; base += 3) {
        const uint32_t l0 = indices[base], l1 = indices[base + 1], l2 = indices[base + 2];
        if (l0 >= INTERP_MAX_VERTICES || l1 >= INTERP_MAX_VERTICES || l2 >= INTERP_MAX_VERTICES) continue;
        const uint32_t named = (1u << l0) | (1u << l1) | (1u << l2);
        for (uint32_t fresh = named & ~placed; fresh != 0; fresh &= fresh - 1) {
            const uint32_t local = (uint32_t)__builtin_ctz(fresh);
            const PsxVertex &p = vertices[first + local];
            const bool precise = use_precise && p.precise_depth > 0.0f;
            float x = precise ? p.precise_x : (float)p.x;
            const float y = precise ? p.precise_y : (float)p.y;
            const bool hidden = x <= kHiddenCopy && y <= kHiddenCopy;
            x += view->offset_x;
            if (squeezed) x = (x - view->centre) * view->squeeze + view->centre;
            vx[local] = x - region_x;
            vy[local] = (y + view->offset_y) - region_row;
            vd[local] = depths && isfinite(depths[first + local]) ? depths[first + local] : 0.0f;
            if (hidden || !isfinite(vx[local]) || !isfinite(vy[local])) skipped |= 1u << local;
        }
        placed |= named;
        if (named & skipped) continue;
        const DepthTriangle t = {{vx[l0], vx[l1], vx[l2]}, {vy[l0], vy[l1], vy[l2]}, {vd[l0], vd[l1], vd[l2]}};
        RasterTriangle(map, frame, t, *view);
    }
}

void InterpDepthRasterOwn(const InterpDepthView *view, const PsxVertex *own, const float *own_depths,
                          const uint8_t *indices, uint32_t index_count, uint32_t how) {
    InterpDepthRaster((how & INTERP_DEPTH_TO_MIDPOINT) != 0, view, own, own_depths, indices, index_count, 0,
                      (how & INTERP_DEPTH_PRECISE) != 0);
}

bool InterpDepthUseWide(bool) { return false; }
#endif

INTERP_HOT void InterpDepthPrefetch(const PsxVertex *vertices, uint32_t count, int32_t offset_x, int32_t offset_y,
                                    int32_t slot) {
    const uint32_t frame = g_interp.frame_number;
    const InterpSavedRegion &region = g_interp.saved_region[frame & 1];
    if (!vertices || count == 0 || frame == 0 || region.frame != frame || vertices[0].a != 255) return;
    // The first vertex's cell and the three rows below it, in the map of
    // this frame and the midpoint's: most primitives are a few cells. The
    // lines go to the second-level cache only: the rasters read them some
    // hundreds of instructions later, and that measured faster than asking
    // for them into the first level, beside the vertex copies' lines.
    const int64_t column = ((int64_t)vertices[0].x + offset_x - region.x) >> 2;
    const int64_t row = ((int64_t)vertices[0].y + offset_y - region.row) >> 2;
    if (column < 0 || column >= INTERP_DEPTH_COLUMNS || row < 0 || row + 3 >= INTERP_DEPTH_ROWS) return;
    const InterpDepthCell *real = &g_interp_depth[frame & 1].cells[row][column];
    const InterpDepthCell *midpoint = &g_interp_depth[INTERP_DEPTH_MIDPOINT].cells[row][column];
    if (slot >= 0) {
        // A tagged record not drawn in the previous frame is new: it goes
        // into the midpoint map later through its pending entry, or not at
        // all (replaced by a ghost). Its midpoint lines would come in for
        // nothing: the real ones are asked for twice instead (no branch).
        const InterpRecord &r = g_interp_pairs[slot];
        const uintptr_t fresh = (uintptr_t)(r.tagged != 0) & (uintptr_t)(r.last_frame + 1 != frame);
        const uintptr_t own = (uintptr_t)0 - fresh;
        midpoint = (const InterpDepthCell *)(((uintptr_t)real & own) | ((uintptr_t)midpoint & ~own));
    }
    for (int32_t i = 0; i < 4; ++i) {
        __builtin_prefetch(real + i * INTERP_DEPTH_COLUMNS, 1, 2);
        __builtin_prefetch(midpoint + i * INTERP_DEPTH_COLUMNS, 1, 2);
    }
}

// --- expose map ----------------------------------------------------------------------

static int64_t ExposeDumpFrame(void) {
    if (!g_dump_read) {
        g_dump_read = 1;
        const char *text = getenv("NUBO_INTERP_EXPOSE_DUMP");
        g_dump_frame = text ? strtoll(text, nullptr, 10) : 0;
    }
    return g_dump_frame;
}

int32_t InterpExposeMap(void) {
    g_interp.stats.holes = 0;
    const uint32_t f = g_interp.frame_number;
    const uint32_t p = f & 1, q = p ^ 1;
    const InterpSavedRegion &now = g_interp.saved_region[p];
    const InterpSavedRegion &before = g_interp.saved_region[q];
    if (f < 2 || now.frame != f || before.frame != f - 1) return 0;
    if (now.width != before.width || now.height != before.height) return 0;
    if (now.width <= 0 || now.height <= 3) return 0;
    const int32_t columns = now.width > 1027 ? INTERP_DEPTH_COLUMNS : now.width / kCellPixels;
    const int32_t rows = now.height > 515 ? INTERP_DEPTH_ROWS : now.height / kCellPixels;
    const InterpDepthMap &mq = g_interp_depth[q], &mp = g_interp_depth[p], &mm = g_interp_depth[INTERP_DEPTH_MIDPOINT];
    uint32_t holes = 0;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const InterpDepthCell &a = mq.cells[r][c], &b = mp.cells[r][c], &m = mm.cells[r][c];
            uint8_t exposed = 0;
            if (a.frame == f - 1 && b.frame == f) {
                const float nearer_real = fmaxf(a.depth, b.depth);
                if (m.frame != f) {
                    exposed = 1;
                    holes++;
                } else if (nearer_real > 0.0f && m.depth > kFartherFactor * nearer_real) {
                    exposed = 1;
                }
            }
            g_interp_expose[r][c] = exposed;
        }
    g_interp.stats.holes = holes;
    const bool dump = ExposeDumpFrame() == (int64_t)f;
    uint32_t count = 0;
    for (int32_t r = 1; r + 1 < rows; ++r)
        for (int32_t c = 1; c + 1 < columns; ++c) {
            if (!g_interp_expose[r][c] || !g_interp_expose[r][c - 1] || !g_interp_expose[r][c + 1] ||
                !g_interp_expose[r - 1][c] || !g_interp_expose[r + 1][c])
                continue;
            count++;
            if (dump) {
                const InterpDepthCell &m = mm.cells[r][c];
                SDL_Log("[expose] %d,%d a=%.0f b=%.0f m=%.0f%s", c * kCellPixels, r * kCellPixels,
                        (double)mq.cells[r][c].depth, (double)mp.cells[r][c].depth, (double)m.depth,
                        m.frame != f ? " none" : "");
            }
        }
    return (int32_t)count;
}

// --- probe ---------------------------------------------------------------------------

// Up to four comma-separated integers; each is held to the 32-bit range.
static int32_t ParseProbeNumbers(const char *text, int64_t out[4]) {
    int32_t n = 0;
    while (text && n < 4) {
        char *end = nullptr;
        const long long v = strtoll(text, &end, 10);
        if (end == text) break;
        out[n++] = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v;
        if (*end != ',') break;
        text = end + 1;
    }
    return n;
}

static const ProbeSettings &Probe(void) {
    if (!g_probe.read) {
        g_probe.read = 1;
        int64_t v[4] = {0, 0, 0, UINT32_MAX};
        const int32_t n = ParseProbeNumbers(getenv("NUBO_INTERP_PROBE"), v);
        g_probe.on = n >= 2;
        g_probe.log_all = v[0] == -1;
        g_probe.x = g_probe.log_all ? 0 : (int32_t)v[0];
        g_probe.y = (int32_t)v[1];
        g_probe.first = v[2];
        g_probe.last = v[3];
        g_interp_probe_on = g_probe.on;
    }
    return g_probe;
}

bool InterpProbeRead(void) { return Probe().on != 0; }

static void VertexPosition(const PsxVertex &v, float *x, float *y) {
    const bool precise = v.precise_depth > 0.0f;
    *x = precise ? v.precise_x : (float)v.x;
    *y = precise ? v.precise_y : (float)v.y;
}

// Inside one triangle, edges included; a degenerate one holds nothing.
static bool InsideTriangle(const PsxVertex *v, int32_t a, int32_t b, int32_t c, float px, float py) {
    float x[3], y[3];
    VertexPosition(v[a], &x[0], &y[0]);
    VertexPosition(v[b], &x[1], &y[1]);
    VertexPosition(v[c], &x[2], &y[2]);
    const float area = Edge(x[0], y[0], x[1], y[1], x[2], y[2]);
    if (area == 0.0f || !isfinite(area)) return false;
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    return Edge(x[1], y[1], x[2], y[2], px, py) * sign >= 0.0f && Edge(x[2], y[2], x[0], y[0], px, py) * sign >= 0.0f &&
           Edge(x[0], y[0], x[1], y[1], px, py) * sign >= 0.0f;
}

bool InterpProbeHit(const PsxVertex *vertices, uint32_t vertex_count, float x, float y) {
    if (!vertices || vertex_count < 3) return false;
    if (InsideTriangle(vertices, 0, 1, 2, x, y)) return true;
    if (vertex_count == 4) return InsideTriangle(vertices, 2, 1, 3, x, y);
    return vertex_count >= 6 && InsideTriangle(vertices, 3, 4, 5, x, y);
}

// Appends while the line stays within the limit; false once a piece did not fit.
static bool AppendProbe(char *line, size_t *length, const char *piece) {
    const size_t n = strlen(piece);
    if (*length + n > kProbeLineLimit) return false;
    memcpy(line + *length, piece, n + 1);
    *length += n;
    return true;
}

void InterpProbeLog(const void *source, const PsxVertex *real, const PsxVertex *midpoint, uint32_t vertex_count,
                    const char *label, uint64_t tag, uint32_t flags, const float *depths) {
    const ProbeSettings &s = Probe();
    const uint32_t f = g_interp.frame_number;
    if (!s.on || !real || vertex_count == 0 || (int64_t)f < s.first || (int64_t)f > s.last) return;
    const uint32_t n = vertex_count > INTERP_MAX_VERTICES ? (uint32_t)INTERP_MAX_VERTICES : vertex_count;
    const PsxVertex *mid = midpoint ? midpoint : real;
    bool own = false, in_mid = false;
    if (n == 3 || n == 4 || n == 6) {
        InterpDrawArea d = {};
        InterpGpuDrawArea(&d);
        const float px = (float)((double)s.x + d.left - d.offset_x + 0.5);
        const float py = (float)((double)s.y + d.top - d.offset_y + 0.5);
        own = InterpProbeHit(real, n, px, py);
        in_mid = InterpProbeHit(mid, n, px, py);
    }
    if (!own && !in_mid && !s.log_all) return;
    char line[kProbeLineLimit + 1];
    snprintf(line, sizeof line, "[probe] f=%u %p id=%llx fl=%u %s%s%s n=%u rgb=%d,%d,%d t=%04x", f, source,
             (unsigned long long)tag, flags, label ? label : "", own ? " own" : "", in_mid ? " mid" : "", n,
             real[0].r, real[0].g, real[0].b, real[0].clut);
    size_t length = strlen(line);
    bool room = true;
    for (uint32_t i = 0; i < n && room; ++i) {
        float rx, ry, mx, my;
        VertexPosition(real[i], &rx, &ry);
        VertexPosition(mid[i], &mx, &my);
        char piece[256];
        snprintf(piece, sizeof piece, " (%.1f,%.1f|%.1f,%.1f)", (double)rx, (double)ry, (double)mx, (double)my);
        room = AppendProbe(line, &length, piece);
    }
    if (depths && room) {
        room = AppendProbe(line, &length, " d=");
        for (uint32_t i = 0; i < n && room; ++i) {
            char piece[64];
            snprintf(piece, sizeof piece, "%.0f,", (double)depths[i]);
            room = AppendProbe(line, &length, piece);
        }
    }
    SDL_Log("%s", line);
}
