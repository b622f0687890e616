// Lines and polylines: every segment is stepped on the CPU with the console's
// fixed-point rule, and the pixels of one row and one colour are merged into
// horizontal spans that reach the batch as quads. While 60 Hz interpolation
// is active, a tracked line with an open line record is drawn as one quad per
// segment instead, whose midpoint copy the midpoint drawing moves.
#include <string.h>

#include "platform/frame_interp.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"

int32_t g_line_state;

static inline int32_t SignExtend11(uint32_t v) {
    return (int32_t)((v & 0x7FF) ^ 0x400) - 0x400;
}

static inline bool IsTerminator(uint32_t w) {
    return (w & 0xF000F000u) == 0x50005000u;
}

// One untextured vertex of a line quad at a drawing position (depth -1).
static void FillLineVertex(PsxVertex *v, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, bool semi,
                           uint16_t page) {
    const uint32_t w = g_draw.texture_window;
    v->x = (int16_t)x;
    v->y = (int16_t)y;
    v->precise_x = (float)x;
    v->precise_y = (float)y;
    v->precise_depth = -1.0f;
    v->clut = 0xFFFF;
    v->page_attr = page;
    v->r = r;
    v->g = g;
    v->b = b;
    v->a = semi ? 128 : 255;
    v->window[0] = (uint8_t)w;
    v->window[1] = (uint8_t)(w >> 8);
    v->window[2] = (uint8_t)(w >> 16);
    v->window[3] = (uint8_t)(w >> 24);
    v->clamp[0] = v->clamp[1] = -32768.0f;
    v->clamp[2] = v->clamp[3] = 32767.0f;
}

// One line quad from its four corners (drawing coordinates): corners 0 and 1
// take colour word `c01`, corners 2 and 3 `c23` (0x00BBGGRR), triangles
// (0, 1, 2) and (1, 3, 2), then handed to the interpolation.
static void EmitLineQuad(const int32_t cx[4], const int32_t cy[4], uint32_t c01, uint32_t c23, bool semi,
                         uint16_t page) {
    PsxVertex *q = &g_batch.vertices[g_batch.vertex_cursor];
    memset(q, 0, 4 * sizeof(PsxVertex));
    for (int32_t k = 0; k < 4; k++) {
        const uint32_t c = k < 2 ? c01 : c23;
        FillLineVertex(&q[k], cx[k], cy[k], (uint8_t)c, (uint8_t)(c >> 8), (uint8_t)(c >> 16), semi, page);
        g_batch.depth_mirror[g_batch.vertex_cursor + k] = -1.0f;
    }
    const uint32_t base = g_batch.vertex_count;
    const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    for (int32_t i = 0; i < 6; i++)
        g_batch.indices[g_batch.index_cursor + i] = base + idx[i];
    InterpPushPrim(4, 6);
}

void PushSpanQuad(int32_t x, int32_t y, int32_t width, uint8_t r, uint8_t g, uint8_t b, bool semi, uint16_t page) {
    if (BatchNeedsFlush(4, 6))
        Draw_FlushFor(FLUSH_OVERFLOW);
    const int32_t ox = g_draw.offset_x, oy = g_draw.offset_y;
    const int32_t cx[4] = {x - ox, x + width - ox, x - ox, x + width - ox};
    const int32_t cy[4] = {y - oy, y - oy, y + 1 - oy, y + 1 - oy};
    const uint32_t c = (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16;
    EmitLineQuad(cx, cy, c, c, semi, page);
}

// The span being built of one segment's points.
struct Span {
    int32_t x, y, width;
    uint8_t r, g, b;
};

static int64_t LineStep(int64_t d, int64_t k) {
    if (d > 0)
        return (d * ((int64_t)1 << 32) + (k - 1)) / k;
    if (d < 0)
        return (d * ((int64_t)1 << 32) - (k - 1)) / k;
    return 0;
}

static void FlushSpan(Span *s, bool semi, uint16_t page) {
    if (s->width > 0)
        PushSpanQuad(s->x, s->y, s->width, s->r, s->g, s->b, semi, page);
    s->width = 0;
}

static void AddPoint(Span *s, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, bool semi, uint16_t page) {
    if (s->width > 0 && s->y == y && s->x + s->width == x && s->r == r && s->g == g && s->b == b) {
        s->width++;
        return;
    }
    FlushSpan(s, semi, page);
    *s = {x, y, 1, r, g, b};
}

// Steps one segment (VRAM coordinates, offset added) into spans.
static void StepSegment(int32_t x0, int32_t y0, uint32_t c0, int32_t x1, int32_t y1, uint32_t c1, bool semi,
                        uint16_t page) {
    int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (adx >= 1024 || ady >= 512)
        return;
    Span span = {};
    const int32_t k = adx > ady ? adx : ady;
    if (k == 0) {
        // A zero-length segment is one pixel in its first vertex's colour.
        AddPoint(&span, x0, y0, (uint8_t)c0, (uint8_t)(c0 >> 8), (uint8_t)(c0 >> 16), semi, page);
        FlushSpan(&span, semi, page);
        return;
    }
    if (x1 <= x0) {
        int32_t t = x0;
        x0 = x1;
        x1 = t;
        t = y0;
        y0 = y1;
        y1 = t;
        const uint32_t c = c0;
        c0 = c1;
        c1 = c;
    }
    const int64_t xstep = LineStep(x1 - x0, k), ystep = LineStep(y1 - y0, k);
    int64_t xa = (int64_t)x0 * ((int64_t)1 << 32) + 0x7FFFFC00LL;
    int64_t ya = (int64_t)y0 * ((int64_t)1 << 32) + 0x80000000LL - (ystep < 0 ? 1024 : 0);
    int32_t ca[3], cs[3];
    for (int32_t i = 0; i < 3; i++) {
        const int32_t s = (int32_t)((c0 >> (8 * i)) & 0xFF), e = (int32_t)((c1 >> (8 * i)) & 0xFF);
        ca[i] = s << 12 | 0x800;
        cs[i] = (e - s) * 4096 / k;
    }
    for (int32_t i = 0; i <= k; i++) {
        const int32_t x = (int32_t)(xa >> 32), y = (int32_t)(ya >> 32);
        AddPoint(&span, x, y, (uint8_t)(ca[0] >> 12), (uint8_t)(ca[1] >> 12), (uint8_t)(ca[2] >> 12), semi, page);
        xa += xstep;
        ya += ystep;
        for (int32_t c = 0; c < 3; c++)
            ca[c] += cs[c];
    }
    FlushSpan(&span, semi, page);
}

// Vertex i of a line command: its position word and colour word (the
// command word's colour for vertex 0 and for flat lines).
static void LineVertex(const uint64_t *items, int32_t i, bool gouraud, int32_t ox, int32_t oy, int32_t *x,
                       int32_t *y, uint32_t *colour) {
    const uint32_t p = (uint32_t)items[gouraud ? 2 * i + 1 : 1 + i];
    *x = SignExtend11(p) + ox;
    *y = SignExtend11(p >> 16) + oy;
    *colour = (uint32_t)items[gouraud && i > 0 ? 2 * i : 0];
}

// The vertex count of a line command and the items it uses: a single segment
// has 2 vertices (none when its items are cut short); a polyline ends at a
// terminator where the next vertex's first word would stand, looked for from
// the fourth vertex of a flat polyline and the third of a shaded one, or uses
// every item left.
static int32_t LineVertexCount(const uint64_t *items, int32_t left, bool gouraud, bool poly, int32_t *used) {
    const int32_t per = gouraud ? 2 : 1;
    if (!poly) {
        const int32_t need = gouraud ? 4 : 3;
        *used = left < need ? left : need;
        return left < need ? 0 : 2;
    }
    *used = left;
    if (left < 2 + per)
        return 0;
    const int32_t least = gouraud ? 2 : 3;
    int32_t idx = 2, count = 1;
    while (idx < left) {
        if (count >= least && IsTerminator((uint32_t)items[idx])) {
            *used = idx + 1;
            break;
        }
        if (idx + per > left)
            break;
        idx += per;
        count++;
    }
    return count;
}

// One segment of a line with an open line record as a quad: a steep segment
// is one pixel wide with its lower end one row longer, any other one pixel
// high with its right end (the second end when both x are equal) one column
// longer. Coordinates are drawing coordinates (offset not added).
static void PushSegmentQuad(int32_t x0, int32_t y0, uint32_t c0, int32_t x1, int32_t y1, uint32_t c1, bool semi,
                            uint16_t page) {
    const int32_t adx = x1 > x0 ? x1 - x0 : x0 - x1, ady = y1 > y0 ? y1 - y0 : y0 - y1;
    if (adx >= 1024 || ady >= 512)
        return;
    int32_t cx[4], cy[4];
    if (adx < ady) {
        const int32_t lower0 = y0 > y1 ? 1 : 0, lower1 = 1 - lower0;
        const int32_t xs[4] = {x0, x0 + 1, x1, x1 + 1}, ys[4] = {y0 + lower0, y0 + lower0, y1 + lower1, y1 + lower1};
        memcpy(cx, xs, sizeof cx);
        memcpy(cy, ys, sizeof cy);
    } else {
        const int32_t right0 = x0 > x1 ? 1 : 0, right1 = 1 - right0;
        const int32_t xs[4] = {x0 + right0, x0 + right0, x1 + right1, x1 + right1}, ys[4] = {y0, y0 + 1, y1, y1 + 1};
        memcpy(cx, xs, sizeof cx);
        memcpy(cy, ys, sizeof cy);
    }
    EmitLineQuad(cx, cy, c0, c1, semi, page);
}

int32_t DrawLinePrim(uint64_t *items, int32_t left, uint32_t cmd) {
    const bool gouraud = cmd & 0x10, poly = cmd & 0x08, semi = cmd & 0x02;
    uint16_t page = (uint16_t)(g_draw.texture_page | PAGE_ATTR_UNTEXTURED);
    if (g_draw.dither && !Nubo_VideoGetDisableDithering())
        page |= PAGE_ATTR_DITHER;
    const int32_t ox = g_draw.offset_x, oy = g_draw.offset_y;
    int32_t used = left;
    const int32_t count = LineVertexCount(items, left, gouraud, poly, &used);
    if (count < 2)
        return used;

    // While interpolation is active a tracked line of 2 to 6 vertices is
    // paired with its previous-frame self; every other line is drawn as
    // spans in both pictures (line state 3).
    InterpLinePlan plan = {};
    plan.state = 3;
    plan.draw = true;
    if (count <= 6 && InterpIsActive()) {
        int32_t x[6], y[6];
        uint32_t c;
        for (int32_t i = 0; i < count; i++)
            LineVertex(items, i, gouraud, 0, 0, &x[i], &y[i], &c);
        InterpLineBegin(x, y, (uint32_t)count, &plan);
    }
    if (!plan.draw)
        return used;
    g_line_state = plan.state;
    if (plan.quads) {
        if (BatchNeedsFlush((uint32_t)(count - 1) * 4, (uint32_t)(count - 1) * 6))
            Draw_FlushFor(FLUSH_OVERFLOW);
        plan.quads = InterpLineOpen(&plan);
    }
    int32_t px, py;
    uint32_t pc;
    LineVertex(items, 0, gouraud, ox, oy, &px, &py, &pc);
    if (plan.moved) {
        px = plan.x[0] + ox;
        py = plan.y[0] + oy;
    }
    for (int32_t i = 1; i < count; i++) {
        int32_t x, y;
        uint32_t c;
        LineVertex(items, i, gouraud, ox, oy, &x, &y, &c);
        if (!gouraud)
            c = pc;
        if (plan.moved) {
            x = plan.x[i] + ox;
            y = plan.y[i] + oy;
        }
        if (plan.quads)
            PushSegmentQuad(px - ox, py - oy, pc, x - ox, y - oy, c, semi, page);
        else
            StepSegment(px, py, pc, x, y, c, semi, page);
        px = x;
        py = y;
        pc = c;
    }
    if (plan.quads)
        InterpLineEnd();
    g_line_state = 0;
    return used;
}
