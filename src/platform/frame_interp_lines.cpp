// Lines in the midpoint picture: the list of line records (outlines) that
// the line drawing opens for tracked lines, and the outline step of the
// midpoint drawing, which moves their quads' midpoint copies onto the motion
// of the vertex field near their points, or to the positions recorded for
// them. Renderer-free, so that the midpoint side links without a renderer
// (the line drawing's side is interp_batch_lines.cpp).
#include <math.h>
#include <string.h>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"

InterpLineList g_interp_lines = {{}, 0, -1};

static const float kOutlineHit = 4.0f;    // squared distance of a field hit an outline point takes
static const float kOutlineAgree = 1.5f;  // a paired line's hit must land this near its recorded midpoint
static const float kFieldLimit = 2048.0f; // points beyond are not looked up

// --- the list at syncs and flushes ---------------------------------------------------

uint32_t InterpCompleteLines(uint32_t w) {
    uint32_t o = 0;
    for (uint32_t i = 0; i < g_interp_lines.count; ++i)
        if (g_interp_lines.lines[i].first_vertex < w) o++;
    return o;
}

static void RefineOutline(const InterpOutline &o, uint32_t scale) {
    const uint32_t n = o.point_count;
    InterpXY to[INTERP_MAX_VERTICES];
    uint32_t moved = 0;
    for (uint32_t i = 0; i < n; ++i) {
        to[i] = o.midpoint[i];
        const InterpXY p = o.position[i];
        if (!(fabsf(p.x) < kFieldLimit && fabsf(p.y) < kFieldLimit)) continue;
        InterpXY offset = {};
        float distance = 0.0f;
        if (!InterpFieldNearest(o.kind, p, 0.0f, o.key_x, o.key_y, &offset, &distance) || distance > kOutlineHit)
            continue;
        const InterpXY hit = {p.x + offset.x, p.y + offset.y};
        if (o.kind == 0 &&
            !(fabsf(hit.x - o.midpoint[i].x) <= kOutlineAgree && fabsf(hit.y - o.midpoint[i].y) <= kOutlineAgree))
            continue;
        to[i] = hit;
        moved++;
    }
    if (o.kind == 1 && moved != n) memcpy(to, o.midpoint, sizeof to);
    if (scale == 1)
        for (uint32_t i = 0; i < n; ++i) {
            to[i].x = floorf(to[i].x + 0.5f);
            to[i].y = floorf(to[i].y + 0.5f);
        }
    for (uint32_t k = 0; k < o.end_vertex - o.first_vertex; ++k) {
        const uint32_t end = k / 4 + (k / 2) % 2;
        PsxVertex &v = g_interp_batch.archive[o.first_vertex + k];
        v.precise_x = (float)v.x - o.real[end].x + to[end].x;
        v.precise_y = (float)v.y - o.real[end].y + to[end].y;
        v.precise_depth = 1.0f;
    }
}

void InterpRefineOutlines(uint32_t w) {
    const uint32_t scale = InterpGpuScale();
    for (uint32_t i = 0; i < g_interp_lines.count; ++i) {
        const InterpOutline &o = g_interp_lines.lines[i];
        if (o.first_vertex >= w || o.end_vertex > w || o.end_vertex > INTERP_ARCHIVE_VERTICES) continue;
        if (o.point_count < 2 || o.point_count > INTERP_MAX_VERTICES) continue;
        if (o.end_vertex - o.first_vertex != 4u * (o.point_count - 1u)) continue;
        RefineOutline(o, scale);
    }
}

// Keeps the lines that pass the test, moved to the front with their marks
// lowered by shift; the record being built follows them (or is dropped).
template <typename Keep>
static void Filter(Keep keep, uint32_t shift) {
    InterpLineList &l = g_interp_lines;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < l.count; ++i) {
        if (!keep(l.lines[i])) continue;
        l.lines[kept] = l.lines[i];
        l.lines[kept].first_vertex -= shift;
        l.lines[kept].end_vertex -= shift;
        kept++;
    }
    if (l.building >= 0 && (uint32_t)l.building == l.count && keep(l.lines[l.count])) {
        l.lines[kept] = l.lines[l.count];
        l.lines[kept].first_vertex -= shift;
        l.lines[kept].end_vertex -= shift;
        l.building = (int32_t)kept;
    } else {
        l.building = -1;
    }
    l.count = kept;
}

void InterpCompactLines(uint32_t w) {
    Filter([w](const InterpOutline &o) { return o.first_vertex >= w; }, w);
}

void InterpTrimLines(uint32_t committed) {
    Filter([committed](const InterpOutline &o) { return o.first_vertex < committed; }, 0);
}
