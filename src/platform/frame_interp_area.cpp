// The screen area of a primitive for the interpolation's statistics: its
// triangles with every vertex clamped to the renderer's current drawing area.
#include <math.h>

#include "platform/frame_interp_area.h"
#include "platform/frame_interp_impl.h"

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
    // Both coordinates at once (x in the low lane, y in the high one), each
    // lane computing what the scalar code computes.
    double area;
    return InterpAreaInside(InterpAreaBoundsOf(d), positions, n, &area) ? area : ClampedArea(d, positions, n);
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

#if defined(KV_AREA_AVX2)
// ClippedArea with the shapes inside measured in the lanes of AVX2 (the same
// bits).
template <typename Point>
__attribute__((target("avx2"), hot)) static double ClippedAreaWide(const InterpDrawArea &d, const Point *positions,
                                                                   int32_t count) {
    if (!positions || count < 3) return 0.0;
    const int32_t n = count > INTERP_MAX_VERTICES ? INTERP_MAX_VERTICES : count;
    double area;
    return InterpAreaInsideWide(InterpAreaBoundsOfWide(d), positions, n, &area) ? area : ClampedArea(d, positions, n);
}
#endif

// The code is picked once by what the processor offers.
struct AreaFunctions {
    double (*in)(const InterpDrawArea &, const InterpXY *, int32_t);
    double (*of)(const InterpDrawArea &, const InterpPoint *, int32_t);
};
static AreaFunctions g_area;

bool InterpAreaUseWide(bool wide) {
    g_area = AreaFunctions{ClippedArea<InterpXY>, ClippedArea<InterpPoint>};
#if defined(KV_AREA_AVX2)
    if (wide && __builtin_cpu_supports("avx2")) {
        g_area = AreaFunctions{ClippedAreaWide<InterpXY>, ClippedAreaWide<InterpPoint>};
        return true;
    }
#else
    (void)wide;
#endif
    return false;
}

double InterpClippedArea(const InterpXY *positions, int32_t count) {
    InterpDrawArea d = {};
    InterpGpuDrawArea(&d);
    return InterpClippedAreaIn(d, positions, count);
}

double InterpClippedAreaIn(const InterpDrawArea &d, const InterpXY *positions, int32_t count) {
    if (!g_area.in) InterpAreaUseWide(true);
    return g_area.in(d, positions, count);
}

double InterpClippedAreaOf(const InterpDrawArea &d, const InterpPoint *positions, int32_t count) {
    if (!g_area.of) InterpAreaUseWide(true);
    return g_area.of(d, positions, count);
}
