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
#include <emmintrin.h> // x86-64 always has SSE2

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

// The map a primitive of the current frame is drawn into: the real frame's
// of its parity or the midpoint's; null when nothing is drawn (no frame or
// no picture region of this frame, no triangle, or not opaque).
static inline InterpDepthMap *RasterMap(const InterpDepthView *view, const PsxVertex *own, const uint8_t *indices,
                                        uint32_t index_count, uint32_t how) {
    const uint32_t frame = g_interp.frame_number;
    if (!view || !own || !indices || frame == 0 || g_interp.saved_region[frame & 1].frame != frame) return nullptr;
    if (index_count < 3 || own[0].a != 255) return nullptr;
    return &g_interp_depth[how & INTERP_DEPTH_TO_MIDPOINT ? (uint32_t)INTERP_DEPTH_MIDPOINT : (frame & 1)];
}

// --- the plain raster: the reference ---------------------------------------------------

// A triangle in region pixels with its vertex depths.
struct DepthTriangle {
    float x[3], y[3], d[3];
};

// The first cell whose centre lies at or right of an edge at `at` pixels
// (at most the picture's last cell plus a quarter), never below 0:
// max(ceil(at / 4 - 0.5), 0) in integers.
static int32_t FirstCell(float at) {
    const float c = at / kCellPixels - 0.5f;
    if (!(c > 0.0f)) return 0;
    const int32_t whole = (int32_t)c;
    return whole + ((float)whole < c ? 1 : 0);
}

// The last cell whose centre lies at or left of an edge at `at` pixels (at
// least 0), at most `last`: min(floor(at / 4 - 0.5), last) in integers.
static int32_t LastCell(float at, int32_t last) {
    const float c = at / kCellPixels - 0.5f;
    if (c >= (float)last) return last;
    return c < 0.0f ? -1 : (int32_t)c;
}

// Of finite values (the corners of a placed triangle), as InterpMinf and
// InterpMaxf have them.
static float Least(float a, float b) { return a < b ? a : b; }
static float Most(float a, float b) { return a > b ? a : b; }

// Every cell whose centre lies inside the triangle (edges included) takes
// the depth interpolated there when it is of another frame or farther.
static void RasterTrianglePlain(InterpDepthMap &map, uint32_t frame, const DepthTriangle &t,
                                const InterpDepthView &v) {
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
    for (int32_t row = first_row; row <= last_row; ++row) {
        const float py = (row + 0.5f) * kCellPixels;
        const float rows0 = ex[0] * (py - ay[0]), rows1 = ex[1] * (py - ay[1]), rows2 = ex[2] * (py - ay[2]);
        for (int32_t column = first_column; column <= last_column; ++column) {
            const float px = (column + 0.5f) * kCellPixels;
            const float w0 = (rows0 - ey[0] * (px - ax[0])) * sign;
            const float w1 = (rows1 - ey[1] * (px - ax[1])) * sign;
            const float w2 = (rows2 - ey[2] * (px - ax[2])) * sign;
            if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
            // A vertex without depth makes the triangle nearest (0).
            const float z = depthless ? 0.0f : 1.0f / (w0 * k[0] + w1 * k[1] + w2 * k[2]);
            InterpDepthCell &cell = map.cells[row][column];
            if (cell.frame != frame || z < cell.depth) {
                cell.frame = frame;
                cell.depth = z;
            }
        }
    }
}

// Rasterizes a primitive whose vertex i is own[i] with depth own_depths[i]
// (own_depths may be null: no depth): each triangle of its local indices
// whose vertices are all usable (finite, and not a ghost's hidden real copy).
static void RasterPlain(const InterpDepthView *view, const PsxVertex *own, const float *own_depths,
                        const uint8_t *indices, uint32_t index_count, uint32_t how) {
    InterpDepthMap *const target = RasterMap(view, own, indices, index_count, how);
    if (!target) return;
    InterpDepthMap &map = *target;
    const uint32_t frame = g_interp.frame_number;
    const InterpSavedRegion &region = g_interp.saved_region[frame & 1];
    const bool use_precise = (how & INTERP_DEPTH_PRECISE) != 0;
    const bool squeezed = view->squeeze != 1.0f;
    const float region_x = (float)region.x, region_row = (float)region.row;
    // Each vertex the triangles name, placed once: region position, depth,
    // and whether it is unusable (a bit each).
    float vx[INTERP_MAX_VERTICES], vy[INTERP_MAX_VERTICES], vd[INTERP_MAX_VERTICES];
    uint32_t placed = 0, skipped = 0;
    for (uint32_t base = 0; base + 3 <= index_count && base < INTERP_MAX_VERTICES; base += 3) {
        const uint32_t l0 = indices[base], l1 = indices[base + 1], l2 = indices[base + 2];
        if (l0 >= INTERP_MAX_VERTICES || l1 >= INTERP_MAX_VERTICES || l2 >= INTERP_MAX_VERTICES) continue;
        const uint32_t named = (1u << l0) | (1u << l1) | (1u << l2);
        for (uint32_t local = 0; local < INTERP_MAX_VERTICES; ++local) {
            if (!(named & ~placed & (1u << local))) continue;
            const PsxVertex &p = own[local];
            const bool precise = use_precise && p.precise_depth > 0.0f;
            float x = precise ? p.precise_x : (float)p.x;
            const float y = precise ? p.precise_y : (float)p.y;
            const bool hidden = x <= kHiddenCopy && y <= kHiddenCopy;
            x += view->offset_x;
            if (squeezed) x = (x - view->centre) * view->squeeze + view->centre;
            vx[local] = x - region_x;
            vy[local] = (y + view->offset_y) - region_row;
            vd[local] = own_depths && isfinite(own_depths[local]) ? own_depths[local] : 0.0f;
            if (hidden || !isfinite(vx[local]) || !isfinite(vy[local])) skipped |= 1u << local;
        }
        placed |= named;
        if (named & skipped) continue;
        const DepthTriangle t = {{vx[l0], vx[l1], vx[l2]}, {vy[l0], vy[l1], vy[l2]}, {vd[l0], vd[l1], vd[l2]}};
        RasterTrianglePlain(map, frame, t, *view);
    }
}


// --- the fast raster: SSE2 lanes -----------------------------------------------------------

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

// The triangle's cells: rows first_row..last_row in groups of four, columns
// first_column..last_column in blocks of four. ax, ay, ex and ey hold in
// lanes 0-2 each weight's start vertex and edge; k the depth weights, taken
// with the sign of the area.
template <bool kNegative>
static void RasterCells(InterpDepthMap &map, uint32_t frame, int32_t first_column, int32_t last_column,
                        int32_t first_row, int32_t last_row, __m128 ax, __m128 ay, __m128 ex, __m128 ey, __m128 k,
                        bool depthless) {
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

// A triangle of placed vertices: p0..p2 hold (x, y) in lanes 0 and 1, d the
// three depths in lanes 0-2. The same operations, value by value, as the
// plain RasterTrianglePlain; a bound's zero sign aside, which changes no
// cell.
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
    if (_mm_cvtss_f32(area) > 0.0f)
        RasterCells<false>(map, frame, first_column, last_column, first_row, last_row, ax, ay, ex, ey, k, depthless);
    else
        RasterCells<true>(map, frame, first_column, last_column, first_row, last_row, ax, ay, ex, ey, k, depthless);
}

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
static inline void RasterPrimitive(const InterpDepthView *view, const PsxVertex *own, const float *own_depths,
                                   const uint8_t *indices, uint32_t index_count, uint32_t how) {
    InterpDepthMap *const target = RasterMap(view, own, indices, index_count, how);
    if (!target) return;
    InterpDepthMap &map = *target;
    const uint32_t frame = g_interp.frame_number;
    const InterpSavedRegion &region = g_interp.saved_region[frame & 1];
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
    for (uint32_t t = 0; t < triangles; ++t) {
        if (!named[t] || (named[t] & skipped)) continue;
        const uint32_t l0 = indices[3 * t], l1 = indices[3 * t + 1], l2 = indices[3 * t + 2];
        // The depths, 0 where there is none or it is not finite.
        __m128 d = _mm_setzero_ps();
        if (own_depths) {
            d = _mm_setr_ps(own_depths[l0], own_depths[l1], own_depths[l2], own_depths[l2]);
            d = _mm_and_ps(d, _mm_cmple_ps(_mm_and_ps(d, magnitude), _mm_set1_ps(3.40282347e38f)));
        }
        RasterTriangle(map, frame, placed[l0], placed[l1], placed[l2], d, clip);
    }
}

// A ghost's hidden real copy whose triangles all name its hidden corner (a
// triangle naming its first vertex, a quad hidden at its first and fourth)
// draws nothing: known before the lanes are set up. No FMA is enabled and
// floating-point contraction is off (ISO C++), so the lanes give the plain
// raster's bits.
static bool HiddenCopyDrawsNothing(const PsxVertex *own, const uint8_t *indices, uint32_t index_count,
                                   bool use_precise) {
    if (!own || !indices || index_count < 3 || !HiddenAtItsOwnPosition(own[0], use_precise)) return false;
    if (index_count < 6) return indices[0] == 0 || indices[1] == 0 || indices[2] == 0;
    return IsQuad(indices) && HiddenAtItsOwnPosition(own[3], use_precise);
}

__attribute__((flatten)) static void RasterFast(const InterpDepthView *view, const PsxVertex *own,
                                                const float *own_depths, const uint8_t *indices,
                                                uint32_t index_count, uint32_t how) {
    if (HiddenCopyDrawsNothing(own, indices, index_count, (how & INTERP_DEPTH_PRECISE) != 0)) return;
    RasterPrimitive(view, own, own_depths, indices, index_count, how);
}

// --- the choice of path -----------------------------------------------------------------

using RasterFunction = void (*)(const InterpDepthView *, const PsxVertex *, const float *, const uint8_t *, uint32_t,
                                uint32_t);
InterpPaths g_interp_paths = INTERP_PATHS_FAST;
static RasterFunction g_raster = RasterFast;

InterpPaths InterpUsePaths(InterpPaths wanted) {
    g_interp_paths = wanted == INTERP_PATHS_FAST ? INTERP_PATHS_FAST : INTERP_PATHS_PLAIN;
    g_raster = g_interp_paths == INTERP_PATHS_FAST ? RasterFast : RasterPlain;
    return g_interp_paths;
}

void InterpDepthRasterOwn(const InterpDepthView *view, const PsxVertex *own, const float *own_depths,
                          const uint8_t *indices, uint32_t index_count, uint32_t how) {
    g_raster(view, own, own_depths, indices, index_count, how);
}

void InterpDepthRaster(bool midpoint, const InterpDepthView *view, const PsxVertex *vertices, const float *depths,
                       const uint8_t *indices, uint32_t index_count, uint32_t first, bool use_precise) {
    InterpDepthRasterOwn(view, vertices ? vertices + first : nullptr, depths ? depths + first : nullptr, indices,
                         index_count,
                         (midpoint ? INTERP_DEPTH_TO_MIDPOINT : 0u) | (use_precise ? INTERP_DEPTH_PRECISE : 0u));
}

void InterpDepthPrefetch(const PsxVertex *vertices, uint32_t count, int32_t offset_x, int32_t offset_y,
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
