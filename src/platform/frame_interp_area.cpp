// The screen area of a primitive for the interpolation's statistics: its
// triangles with every vertex clamped to the renderer's current drawing area.
#include <math.h>

#include "platform/frame_interp_impl.h"

static double Clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

template <typename Point>
static double TriangleArea(const Point *p, int a, int b, int c) {
    const double cross = ((double)p[b].x - p[a].x) * ((double)p[c].y - p[a].y) -
                         ((double)p[c].x - p[a].x) * ((double)p[b].y - p[a].y);
    return fabs(cross) * 0.5;
}

// The triangles of 3, 4 or 6 vertices: 0 1 2, then 2 1 3 of four or 3 4 5
// of six.
template <typename Point>
static double Triangles(const Point *p, int32_t n) {
    double area = TriangleArea(p, 0, 1, 2);
    if (n == 4)
        area += TriangleArea(p, 2, 1, 3);
    else if (n == 6)
        area += TriangleArea(p, 3, 4, 5);
    return area;
}

// The first six of count positions clamped to the area's pixels (relative to
// its offset); a position that is not a number counts as the area's corner.
// A vertex inside (never a NaN) is left as it is by the clamp, and a float
// is the same float again through a double: a shape wholly inside is
// measured as it is.
template <typename Point>
static double ClippedArea(const InterpDrawArea &d, const Point *positions, int32_t count) {
    if (!positions || count < 3) return 0.0;
    const int32_t n = count > INTERP_MAX_VERTICES ? INTERP_MAX_VERTICES : count;
    const double left = (double)d.left - d.offset_x, top = (double)d.top - d.offset_y;
    const double right = (double)d.right + 1 - d.offset_x, bottom = (double)d.bottom + 1 - d.offset_y;
    bool inside = true;
    for (int32_t i = 0; i < n; ++i) {
        const double x = positions[i].x, y = positions[i].y;
        inside = inside && x >= left && x <= right && y >= top && y <= bottom;
    }
    if (inside) return Triangles(positions, n);
    InterpXY p[INTERP_MAX_VERTICES];
    for (int32_t i = 0; i < n; ++i) {
        const double x = isnan(positions[i].x) ? left : positions[i].x;
        const double y = isnan(positions[i].y) ? top : positions[i].y;
        p[i] = {(float)Clamp(x, left, right), (float)Clamp(y, top, bottom)};
    }
    return Triangles(p, n);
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
