// The screen area of a primitive for the interpolation's statistics: its
// triangles with every vertex clamped to the renderer's current drawing area.
#include <math.h>

#include "platform/frame_interp_impl.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static double Clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

template <typename Point>
static double TriangleArea(const Point *p, int a, int b, int c) {
    const double cross = ((double)p[b].x - p[a].x) * ((double)p[c].y - p[a].y) -
                         ((double)p[c].x - p[a].x) * ((double)p[b].y - p[a].y);
    return fabs(cross) * 0.5;
}

template <typename Point>
static double Triangles(const Point *p, int32_t n) {
    double area = TriangleArea(p, 0, 1, 2);
    if (n == 4)
        area += TriangleArea(p, 2, 1, 3);
    else if (n == 6)
        area += TriangleArea(p, 3, 4, 5);
    return area;
}

#if defined(__SSE2__)
// TriangleArea of vertices held as (x, y) pairs of doubles: the differences
// lane by lane, then the two products and their difference.
static inline double PairArea(__m128d a, __m128d b, __m128d c) {
    const __m128d ab = _mm_sub_pd(b, a), ac = _mm_sub_pd(c, a);
    const __m128d products = _mm_mul_pd(ab, _mm_shuffle_pd(ac, ac, 1)); // ab.x * ac.y, ab.y * ac.x
    const double cross = _mm_cvtsd_f64(products) - _mm_cvtsd_f64(_mm_unpackhi_pd(products, products));
    return fabs(cross) * 0.5;
}
#endif

// The area's bounds relative to the drawing offset: left, top, right and
// bottom of the pixels it covers.
struct Bounds {
    double left, top, right, bottom;
};
static inline Bounds BoundsOf(const InterpDrawArea &d) {
    return Bounds{(double)d.left - d.offset_x, (double)d.top - d.offset_y, (double)d.right + 1 - d.offset_x,
                  (double)d.bottom + 1 - d.offset_y};
}

// The triangles of n vertices clamped to the bounds, out of line: the shapes
// wholly inside do without it.
template <typename Point>
[[gnu::noinline]] static double ClampedArea(const InterpDrawArea &d, const Point *positions, int32_t n) {
    const Bounds b = BoundsOf(d);
    InterpXY p[INTERP_MAX_VERTICES];
    for (int32_t i = 0; i < n; ++i) {
        // A position that is not a number counts as the area's corner.
        const double x = isnan(positions[i].x) ? b.left : positions[i].x;
        const double y = isnan(positions[i].y) ? b.top : positions[i].y;
        p[i] = {(float)Clamp(x, b.left, b.right), (float)Clamp(y, b.top, b.bottom)};
    }
    return Triangles(p, n);
}

template <typename Point>
static double ClippedArea(const InterpDrawArea &d, const Point *positions, int32_t count) {
    if (!positions || count < 3) return 0.0;
    const int32_t n = count > INTERP_MAX_VERTICES ? INTERP_MAX_VERTICES : count;
    // A vertex inside the area (bounds included; never a NaN) is left as it
    // is by the clamp, and a float is the same float again through a
    // double: when every vertex is inside, the clamped triangles are the
    // positions' own, taken in the same order with the same operations.
#if defined(__SSE2__)
    // Both coordinates at once: x in the low lane, y in the high one, each
    // lane computing what the scalar code computes.
    const __m128d lo = _mm_set_pd((double)d.top - d.offset_y, (double)d.left - d.offset_x);
    const __m128d hi = _mm_set_pd((double)d.bottom + 1 - d.offset_y, (double)d.right + 1 - d.offset_x);
    __m128d v[INTERP_MAX_VERTICES];
    __m128d inside = _mm_castsi128_pd(_mm_set1_epi32(-1));
    for (int32_t i = 0; i < n; ++i) {
        v[i] = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&positions[i].x))));
        inside = _mm_and_pd(inside, _mm_and_pd(_mm_cmpge_pd(v[i], lo), _mm_cmple_pd(v[i], hi)));
    }
    if (_mm_movemask_pd(inside) != 3) return ClampedArea(d, positions, n);
    double area = PairArea(v[0], v[1], v[2]);
    if (n == 4)
        area += PairArea(v[2], v[1], v[3]);
    else if (n == 6)
        area += PairArea(v[3], v[4], v[5]);
    return area;
#else
    const Bounds b = BoundsOf(d);
    bool inside = true;
    for (int32_t i = 0; i < n; ++i) {
        const double x = positions[i].x, y = positions[i].y;
        inside = inside & (x >= b.left) & (x <= b.right) & (y >= b.top) & (y <= b.bottom);
    }
    return inside ? Triangles(positions, n) : ClampedArea(d, positions, n);
#endif
}

double InterpClippedArea(const InterpXY *positions, int32_t count) {
    InterpDrawArea d = {};
    InterpGpuDrawArea(&d);
    return InterpClippedAreaIn(d, positions, count);
}

double InterpClippedAreaIn(const InterpDrawArea &d, const InterpXY *positions, int32_t count) {
    return ClippedArea(d, positions, count);
}

double InterpClippedAreaOf(const InterpDrawArea &d, const InterpPoint *positions, int32_t count) {
    return ClippedArea(d, positions, count);
}
