// Lines and polylines: every segment is stepped on the CPU with the console's
// fixed-point rule, and the pixels of one row and one colour are merged into
// horizontal spans that reach the batch as quads.
#include <string.h>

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

void PushSpanQuad(int32_t x, int32_t y, int32_t width, uint8_t r, uint8_t g, uint8_t b, bool semi, uint16_t page) {
    if (BatchNeedsFlush(4, 6))
        Draw_FlushFor(FLUSH_OVERFLOW);
    const int32_t ox = g_draw.offset_x, oy = g_draw.offset_y;
    PsxVertex *q = &g_batch.vertices[g_batch.vertex_cursor];
    memset(q, 0, 4 * sizeof(PsxVertex));
    const int32_t cx[4] = {x - ox, x + width - ox, x - ox, x + width - ox};
    const int32_t cy[4] = {y - oy, y - oy, y + 1 - oy, y + 1 - oy};
    const uint32_t w = g_draw.texture_window;
    for (int32_t k = 0; k < 4; k++) {
        q[k].x = (int16_t)cx[k];
        q[k].y = (int16_t)cy[k];
        q[k].precise_x = (float)cx[k];
        q[k].precise_y = (float)cy[k];
        q[k].precise_depth = -1.0f;
        q[k].clut = 0xFFFF;
        q[k].page_attr = page;
        q[k].r = r;
        q[k].g = g;
        q[k].b = b;
        q[k].a = semi ? 128 : 255;
        q[k].window[0] = (uint8_t)w;
        q[k].window[1] = (uint8_t)(w >> 8);
        q[k].window[2] = (uint8_t)(w >> 16);
        q[k].window[3] = (uint8_t)(w >> 24);
        q[k].clamp[0] = q[k].clamp[1] = -32768.0f;
        q[k].clamp[2] = q[k].clamp[3] = 32767.0f;
        g_batch.depth_mirror[g_batch.vertex_cursor + k] = -1.0f;
    }
    const uint32_t base = g_batch.vertex_count;
    const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    for (int32_t i = 0; i < 6; i++)
        g_batch.indices[g_batch.index_cursor + i] = base + idx[i];
    InterpPushPrim(4, 6);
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

int32_t DrawLinePrim(uint64_t *items, int32_t left, uint32_t cmd) {
    const bool gouraud = cmd & 0x10, poly = cmd & 0x08, semi = cmd & 0x02;
    uint16_t page = (uint16_t)(g_draw.texture_page | PAGE_ATTR_UNTEXTURED);
    if (g_draw.dither && !Nubo_VideoGetDisableDithering())
        page |= PAGE_ATTR_DITHER;
    const int32_t ox = g_draw.offset_x, oy = g_draw.offset_y;
    const int32_t per = gouraud ? 2 : 1;
    g_line_state = 3; // lines are not tracked while interpolation is off

    if (!poly) {
        const int32_t need = gouraud ? 4 : 3;
        if (left < need) {
            g_line_state = 0;
            return left;
        }
        const uint32_t c0 = (uint32_t)items[0], p0 = (uint32_t)items[1];
        const uint32_t c1 = gouraud ? (uint32_t)items[2] : c0;
        const uint32_t p1 = (uint32_t)items[gouraud ? 3 : 2];
        StepSegment(SignExtend11(p0) + ox, SignExtend11(p0 >> 16) + oy, c0, SignExtend11(p1) + ox,
                    SignExtend11(p1 >> 16) + oy, c1, semi, page);
        g_line_state = 0;
        return need;
    }

    // Polyline: vertex 0 at item 1, vertex i at item 1 + i x per (its colour
    // word first when shaded). Once two vertices are read, a terminator where
    // the next vertex's first word would stand ends the list.
    int32_t used = left;
    if (left >= 2 + per) {
        uint32_t pc = (uint32_t)items[0];
        const uint32_t pp = (uint32_t)items[1];
        int32_t px = SignExtend11(pp) + ox, py = SignExtend11(pp >> 16) + oy;
        int32_t idx = 2, count = 1;
        for (;;) {
            if (idx >= left)
                break;
            const uint32_t w = (uint32_t)items[idx];
            if (count >= 2 && IsTerminator(w)) {
                used = idx + 1;
                break;
            }
            if (idx + per > left)
                break;
            const uint32_t c = gouraud ? w : pc;
            const uint32_t p = (uint32_t)items[idx + per - 1];
            const int32_t x = SignExtend11(p) + ox, y = SignExtend11(p >> 16) + oy;
            StepSegment(px, py, pc, x, y, c, semi, page);
            px = x;
            py = y;
            pc = c;
            idx += per;
            count++;
        }
    }
    g_line_state = 0;
    return used;
}
