// Primitive decoding: one GP0 polygon, line or rectangle command becomes
// PsxVertex records and indices in the draw batch, after the CLUT cache, the
// feedback test against what the batch draws, and the batch limits. Polygons
// carry the console's fixed-point attribute planes, either as exact triangles
// (screen-aligned quads whose fragments test the console's edge rule and
// evaluate the planes per pixel) or as plain triangles with planes evaluated
// at their vertices.
#include <math.h>
#include <string.h>

#include "nubo/nubo_log.h"
#include "nubo/pgxp.h"
#include "platform/frame_interp.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_software.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"
#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_widescreen.h"

// Draw_PushPrim stores the start of the current command here on the GPU path, before its length
// check; the CPU path returns earlier and leaves the old value.
uint64_t *g_current_packet;
// Bit t is set when triangle t of the latest polygon breaks the size limit. PushPolygon clears it
// before testing, and both of its drawing paths read it.
uint32_t g_culled_triangles;

// The precision sample of presentation (four presents after geometry
// correction is applied): polygons drawn with precise positions, fallbacks,
// and polygons with a non-finite precise value.

// The sprite-atlas mark left by the atlas lookup; it is cleared at every primitive.
static SpriteAtlasMark &g_atlas_mark = *SpriteAtlasCurrentMark();

// Flipping bit 10 and subtracting 0x400 extends the sign: 0x3FF gives 1023, 0x400 gives -1024 and
// 0x7FF gives -1. Higher bits are masked off, so a whole position word can be passed for x.
static inline int32_t SignExtend11(uint32_t v) {
    return (int32_t)((v & 0x7FF) ^ 0x400) - 0x400;
}

// Only x needs the mask: a negative x would otherwise spill into the half that holds y. (-1, 2)
// packs to 0x0002FFFF.
static inline uint32_t PackXY(int32_t x, int32_t y) {
    return (uint32_t)(x & 0xFFFF) | (uint32_t)y << 16;
}

// The address is worked out from the cursor at the time of the call, so a pointer taken earlier
// does not follow when the cursor moves.
static PsxVertex *Slot(uint32_t k) {
    return &g_batch.vertices[g_batch.vertex_cursor + k];
}

static uint32_t *IndexSlot(uint32_t k) {
    return &g_batch.indices[g_batch.index_cursor + k];
}

// Splits the texture window word into bytes, lowest first. ClearSlots zeroes these fields, so it
// has to run after the clearing.
static void SetWindow(PsxVertex *v) {
    const uint32_t w = g_draw.texture_window;
    v->window[0] = (uint8_t)w;
    v->window[1] = (uint8_t)(w >> 8);
    v->window[2] = (uint8_t)(w >> 16);
    v->window[3] = (uint8_t)(w >> 24);
}

// Zeroing matters beyond tidiness: atlas_mode 0 is what ExactTrianglesAllowed looks for, and
// exact[3] stays 0 unless PushExactTriangle sets it. Depth is then set to -1 (no depth) in the
// vertex and in its mirror alike. The count is cut at the end of the array, so with three slots
// left a request for eight clears three.
static void ClearSlots(uint32_t n) {
    const uint32_t first = g_batch.vertex_cursor;
    const uint32_t count = SDL_min(n, (uint32_t)BATCH_MAX_VERTICES - first);
    memset(&g_batch.vertices[first], 0, (size_t)count * sizeof(PsxVertex));
    for (uint32_t k = 0; k < count; k++) {
        g_batch.vertices[first + k].precise_depth = -1.0f;
        g_batch.depth_mirror[first + k] = -1.0f;
    }
}

// Decodes the words of one vertex and returns how many it used, so that the caller can advance. A
// shaded command keeps its first colour in the command word and each later colour ahead of its
// position, so the colour read here belongs to the next vertex. For a shaded textured triangle of
// 9 items the index goes 1, 4, 7, 9. With nothing left it returns 0 and leaves the vertex and
// `half` untouched.
uint32_t DecodePrimVertex(PsxVertex *vertex, uint32_t command, int32_t left, uint64_t *item, uint16_t *half) {
    if (left < 1)
        return 0;
    const uint32_t pos = (uint32_t)item[0];
    vertex->x = (int16_t)SignExtend11(pos);
    vertex->y = (int16_t)SignExtend11(pos >> 16);
    float px = 0.0f, py = 0.0f, depth = -1.0f;
    // Any non-zero result supplies position and depth, but only a result of 1 sets
    // PAGE_ATTR_PRECISE, which PushPolygon demands of every vertex before it marks a polygon
    // precise.
    const int32_t hit = Nubo_PgxpLookup((uint32_t *)item, pos, &px, &py, &depth);
    if (hit) {
        vertex->precise_x = px;
        vertex->precise_y = py;
        vertex->precise_depth = depth;
        vertex->page_attr = hit == 1 ? PAGE_ATTR_PRECISE : 0;
    } else {
        // Without a hit the position becomes the centre of the integer pixel, and the depth of -1
        // counts as missing in the depth checks of PushPolygon.
        vertex->precise_x = (float)vertex->x + 0.5f;
        vertex->precise_y = (float)vertex->y + 0.5f;
        vertex->precise_depth = -1.0f;
        vertex->page_attr = 0;
    }
    // The vertex may lie outside the batch array; the mirror has an entry only for vertices inside
    // it.
    const PsxVertex *store = g_batch.vertices;
    if (vertex >= store && vertex < store + BATCH_MAX_VERTICES)
        g_batch.depth_mirror[vertex - store] = vertex->precise_depth;
    uint32_t used = 1;
    if (command & 0x04) {
        // Cut short after the position: u and v keep what they held before.
        if (left < 2) {
            *half = 0;
            return used;
        }
        const uint32_t tex = (uint32_t)item[1];
        vertex->u = tex & 0xFF;
        vertex->v = (tex >> 8) & 0xFF;
        *half = (uint16_t)(tex >> 16);
        used++;
    } else {
        *half = 0;
    }
    // The item limit protects the slot after the last vertex: PushPolygon passes exactly what
    // remains of the command, so at the last vertex `left` equals `used` and no colour is written
    // to vertex + 1.
    if ((command & 0x10) && left > (int32_t)used) {
        const uint32_t colour = (uint32_t)item[used];
        PsxVertex *next = vertex + 1;
        next->r = (uint8_t)colour;
        next->g = (uint8_t)(colour >> 8);
        next->b = (uint8_t)(colour >> 16);
        next->a = (command & 0x02) ? 128 : 255;
        used++;
    }
    return used;
}

// The items that a polygon or rectangle command needs.
static int32_t ItemsNeeded(uint32_t cmd) {
    // The command word, one position per vertex, a texture word for each if textured, and a colour
    // for every vertex but the first if shaded. 0x20 needs 4 items, 0x2C needs 9 and 0x3C needs
    // 12.
    if (cmd < 0x40) {
        const int32_t nv = (cmd & 0x08) ? 4 : 3;
        return 1 + nv * ((cmd & 0x04) ? 2 : 1) + ((cmd & 0x10) ? nv - 1 : 0);
    }
    // Command and position, a texture word if textured, and a size word only when the size field
    // is 0. 0x64 needs 4 items and 0x7C needs 3.
    return 2 + ((cmd & 0x04) ? 1 : 0) + (((cmd >> 3) & 3) == 0 ? 1 : 0);
}

// Merges a primitive's box (draw-offset space, maximum exclusive) into the
// pending writes, clipped to the viewport.
static void AddPrimBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t ox = g_draw.offset_x, oy = g_draw.offset_y;
    const int32_t *vp = g_draw.viewport;
    // Starts from the whole viewport and shrinks it only if the shifted box stays within -1024 to
    // 1023. Outside that range the whole viewport is recorded, which can cause an extra flush but
    // does not miss a write.
    int32_t bx0 = vp[0], by0 = vp[1], bx1 = vp[0] + vp[2], by1 = vp[1] + vp[3];
    if (x0 + ox >= -1024 && x1 - 1 + ox < 1024 && y0 + oy >= -1024 && y1 - 1 + oy < 1024) {
        bx0 = SDL_max(bx0, x0 + ox);
        by0 = SDL_max(by0, y0 + oy);
        bx1 = SDL_min(bx1, x1 + ox);
        by1 = SDL_min(by1, y1 + oy);
    }
    if (bx1 > bx0 && by1 > by0)
        DrawBatchAddWrite(bx0, by0, bx1 - bx0, by1 - by0);
}

// Tests the VRAM areas that a texture range reads against one box. Both are half-open, so an area
// ending at x 64 does not overlap a box starting at 64, and an empty area or box overlaps nothing.
static bool FootprintOverlaps(uint32_t page, int32_t u0, int32_t u1, int32_t v0, int32_t v1, int32_t x, int32_t y,
                              int32_t w, int32_t h) {
    int32_t rects[2][4];
    const int32_t n = TextureFootprint(page, u0, u1, v0, v1, rects);
    for (int32_t i = 0; i < n; i++) {
        const int32_t *r = rects[i];
        if (w > 0 && h > 0 && r[2] > 0 && r[3] > 0 && x < r[0] + r[2] && r[0] < x + w && y < r[1] + r[3] &&
            r[1] < y + h)
            return true;
    }
    return false;
}

// True means that the batch holds undrawn writes to VRAM this texture range reads, so the caller
// flushes first. Callers ask before adding their own box; otherwise a primitive would be tested
// against itself.
static bool FootprintHitsPending(uint32_t page, int32_t u0, int32_t u1, int32_t v0, int32_t v1) {
    const int32_t *p = g_batch.pending_write;
    if (p[2] <= 0 || p[3] <= 0)
        return false;
    return FootprintOverlaps(page, u0, u1, v0, v1, p[0], p[1], p[2], p[3]);
}

// Whether polygons may be drawn as exact triangles.
static bool ExactTrianglesAllowed(const PsxVertex *v, int32_t nv) {
    const RenderConfig &rc = g_render_config;
    // Any one of these modes sends polygons to the plain path, as does a display ratio other than
    // 1:1 or a vertex with an atlas mode.
    if (rc.geometry_correction_applied || rc.precision_effect_applied || InterpIsActive() || IsSqueezedDrawArea())
        return false;
    if (g_display.ratio_num != g_display.ratio_den)
        return false;
    for (int32_t i = 0; i < nv; i++)
        if (v[i].atlas_mode != 0.0f)
            return false;
    return true;
}

// Moves the vertices at the smallest and largest x of an untextured primitive
// that spans the displayed width outwards by the widescreen side extension.
static void WidenFullWidth(PsxVertex *v, int32_t nv) {
    int32_t sx = 0, sy = 0, sw = 0, sh = 0, rgb24 = 0;
    DisplayGetArea(&sx, &sy, &sw, &sh, &rgb24);
    int32_t min_x = v[0].x, max_x = v[0].x;
    for (int32_t i = 1; i < nv; i++) {
        min_x = SDL_min(min_x, (int32_t)v[i].x);
        max_x = SDL_max(max_x, (int32_t)v[i].x);
    }
    // Edges relative to the displayed area; both must reach or pass its borders. With a width of
    // 320, a quad from 0 to 320 is widened, and with an extension of 54 it ends up from -54 to
    // 374. One from 0 to 319 is left alone.
    const int32_t left = min_x + g_draw.offset_x - sx, right = max_x + g_draw.offset_x - sx;
    if (left > 0 || right < g_display.width)
        return;
    const int32_t e = WidescreenSideExtension();
    for (int32_t i = 0; i < nv; i++) {
        // Integer and precise x move by the same amount so that they keep agreeing. Vertices
        // strictly between the two extremes stay where they are.
        if (v[i].x == min_x) {
            v[i].x = (int16_t)(v[i].x - e);
            v[i].precise_x -= (float)e;
        } else if (v[i].x == max_x) {
            v[i].x = (int16_t)(v[i].x + e);
            v[i].precise_x += (float)e;
        }
    }
}

// The planes of one triangle in 20.12 fixed point, at VRAM pixel (0, 0).
struct TrianglePlanes {
    // The value at pixel (x, y) is base + dx * x + dy * y, shifted right by 12; base already
    // includes the rounding half.
    int32_t base[5], dx[5], dy[5]; // u, v, r, g, b
};

// Works in 64 bits on VRAM positions, that is, with the draw offset added. Returns false when the
// three points lie on one line, which also keeps the divisions below from dividing by zero.
static bool MakePlanes(const PsxVertex *t[3], int32_t ox, int32_t oy, TrianglePlanes *out) {
    int64_t X[3], Y[3], c[3][5];
    for (int32_t k = 0; k < 3; k++) {
        X[k] = t[k]->x + ox;
        Y[k] = t[k]->y + oy;
        c[k][0] = t[k]->u;
        c[k][1] = t[k]->v;
        c[k][2] = t[k]->r;
        c[k][3] = t[k]->g;
        c[k][4] = t[k]->b;
    }
    // Twice the signed area. nx and ny change sign with it when the winding is reversed, so both
    // windings give the same gradients.
    const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0)
        return false;
    // Picks the leftmost vertex as the anchor; on a tie, 0 wins over 2, 1 over 0 and 2 over 1. The
    // choice shows in the result: gradients are truncated, so the planes are exact only at the
    // anchor and another one would shift the other pixels slightly.
    int32_t ref;
    if (X[0] < X[1])
        ref = X[2] < X[0] ? 2 : 0;
    else
        ref = X[1] < X[2] ? 1 : 2;
    for (int32_t a = 0; a < 5; a++) {
        const int64_t nx = (Y[2] - Y[0]) * (c[1][a] - c[0][a]) - (Y[1] - Y[0]) * (c[2][a] - c[0][a]);
        const int64_t ny = (X[1] - X[0]) * (c[2][a] - c[0][a]) - (X[2] - X[0]) * (c[1][a] - c[0][a]);
        const int64_t gx = nx * 4096 / area, gy = ny * 4096 / area;
        // Carries the anchor's value back to pixel (0, 0) and adds half a unit. If u rises from 0
        // to 1 over 3 pixels starting at x 0, gx is 1365 and base 2048; at x 3 the sum is 6143,
        // which shifts down to 1.
        const int64_t base = c[ref][a] * 4096 + 0x800 - (X[ref] * gx + Y[ref] * gy);
        // Going through unsigned types keeps the low 32 bits, so a base too large for the field
        // wraps modulo 2^32.
        out->base[a] = (int32_t)(uint32_t)(uint64_t)base;
        out->dx[a] = (int32_t)(uint32_t)(uint64_t)gx;
        out->dy[a] = (int32_t)(uint32_t)(uint64_t)gy;
    }
    return true;
}

// One exact triangle as screen-aligned quads (at most one, see below) written
// at the cursor; returns the vertices written.
static uint32_t PushExactTriangle(const PsxVertex *t[3], uint16_t attr, uint16_t clut) {
    const int32_t ox = g_draw.offset_x, oy = g_draw.offset_y;
    TrianglePlanes pl;
    if (!MakePlanes(t, ox, oy, &pl))
        return 0;
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    float umin = 65535.0f, vmin = 65535.0f, umax = 0.0f, vmax = 0.0f;
    for (int32_t k = 0; k < 3; k++) {
        // The largest coordinates act as exclusive limits: a triangle from x 10 to 20 gets a quad
        // over columns 10 to 19.
        x0 = SDL_min(x0, t[k]->x + ox);
        x1 = SDL_max(x1, t[k]->x + ox);
        y0 = SDL_min(y0, t[k]->y + oy);
        y1 = SDL_max(y1, t[k]->y + oy);
        umin = fminf(umin, t[k]->u);
        umax = fmaxf(umax, t[k]->u);
        vmin = fminf(vmin, t[k]->v);
        vmax = fmaxf(vmax, t[k]->v);
    }
    // The viewport within VRAM. The console wraps coordinates at 2048; like
    // the CPU rasterizer, triangles are drawn where their coordinates put
    // them, so only the unshifted box is tried.
    const int32_t *vp = g_draw.viewport;
    const int32_t vx0 = SDL_max(vp[0], 0), vy0 = SDL_max(vp[1], 0);
    const int32_t vx1 = SDL_min(vp[0] + vp[2], VRAM_WIDTH), vy1 = SDL_min(vp[1] + vp[3], VRAM_HEIGHT);
    const int32_t qx0 = SDL_max(x0, vx0), qy0 = SDL_max(y0, vy0);
    const int32_t qx1 = SDL_min(x1, vx1), qy1 = SDL_min(y1, vy1);
    // Nothing inside the viewport; the caller receives 0 vertices and pushes an empty primitive.
    if (qx0 >= qx1 || qy0 >= qy1)
        return 0;
    const int32_t cx[4] = {qx0, qx1, qx0, qx1}, cy[4] = {qy0, qy0, qy1, qy1};
    for (int32_t k = 0; k < 4; k++) {
        // This overwrites batch slots, so `t` must not point into them; PushPolygon passes copies.
        // Fields not set below are taken from the first vertex.
        PsxVertex *q = Slot(k);
        *q = *t[0];
        // The corners were clipped in VRAM coordinates, while vertices store drawing coordinates,
        // so the offset comes off again.
        q->x = (int16_t)(cx[k] - ox);
        q->y = (int16_t)(cy[k] - oy);
        q->precise_depth = -1.0f;
        const float s = 1.0f / 4096.0f;
        float at[5];
        for (int32_t a = 0; a < 5; a++)
            at[a] = (float)((int64_t)pl.base[a] + (int64_t)pl.dx[a] * cx[k] + (int64_t)pl.dy[a] * cy[k]) * s;
        q->affine_u = at[0];
        q->affine_v = at[1];
        q->affine_r = at[2];
        q->affine_g = at[3];
        q->affine_b = at[4];
        // Corners of the box can lie outside the triangle, where the planes run past the vertices'
        // values. The clamp therefore records the range of u and v that the three vertices really
        // span.
        q->clamp[0] = umin;
        q->clamp[1] = vmin;
        q->clamp[2] = umax;
        q->clamp[3] = vmax;
        // The three vertices in VRAM coordinates, unclipped, for the per-pixel edge test; the 1 in
        // the last element marks the quad as exact.
        q->exact[0] = PackXY(t[0]->x + ox, t[0]->y + oy);
        q->exact[1] = PackXY(t[1]->x + ox, t[1]->y + oy);
        q->exact[2] = PackXY(t[2]->x + ox, t[2]->y + oy);
        q->exact[3] = 1;
        // The four-element arrays hold u, v, r and g. Blue goes into plane_b, whose last element
        // carries the CLUT cache row, as it does in the plain and rectangle paths.
        for (int32_t a = 0; a < 4; a++) {
            q->plane_base[a] = (uint32_t)pl.base[a];
            q->plane_dx[a] = (uint32_t)pl.dx[a];
            q->plane_dy[a] = (uint32_t)pl.dy[a];
        }
        q->plane_b[0] = (uint32_t)pl.base[4];
        q->plane_b[1] = (uint32_t)pl.dx[4];
        q->plane_b[2] = (uint32_t)pl.dy[4];
        q->plane_b[3] = g_clut_cache.row;
        q->page_attr = (uint16_t)(attr | PAGE_ATTR_AFFINE);
        q->clut = clut;
        SetWindow(q);
        g_batch.depth_mirror[g_batch.vertex_cursor + k] = -1.0f;
    }
    // Index values count from vertex_count, whereas the slots written count from the cursors; the
    // two bases must not be swapped.
    const uint32_t base = g_batch.vertex_count;
    const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    for (int32_t i = 0; i < 6; i++)
        *IndexSlot(i) = base + idx[i];
    return 4;
}

// Draws a triangle or quad and returns the items it takes, even if all of it is culled. The caller
// must have checked that ItemsNeeded items are present. The words are read twice: first for the
// box and texture range, which decide on flushes, and then into batch slots. The order is fixed:
// flushes come before the slots are filled, and culling and depth rules before the choice between
// exact and plain triangles.
static int32_t PushPolygon(uint64_t *items, uint32_t cmd) {
    const bool quad = cmd & 0x08, gouraud = cmd & 0x10, textured = cmd & 0x04, raw = textured && (cmd & 0x01);
    const int32_t nv = quad ? 4 : 3;
    const int32_t need = ItemsNeeded(cmd);
    const int32_t ox = g_draw.offset_x, oy = g_draw.offset_y;

    // Pre-pass: box, texture range, CLUT and page.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    int32_t u0 = 255, v0 = 255, u1 = 0, v1 = 0;
    uint16_t clut = 0xFFFF, page = 0;
    {
        int32_t idx = 1;
        for (int32_t i = 0; i < nv; i++) {
            // Steps over the colour word that precedes every vertex but the first in a shaded
            // polygon.
            if (gouraud && i > 0)
                idx++;
            const uint32_t pos = (uint32_t)items[idx++];
            const int32_t x = SignExtend11(pos), y = SignExtend11(pos >> 16);
            x0 = SDL_min(x0, x);
            x1 = SDL_max(x1, x);
            y0 = SDL_min(y0, y);
            y1 = SDL_max(y1, y);
            if (textured) {
                const uint32_t tex = (uint32_t)items[idx++];
                const int32_t u = tex & 0xFF, v = (tex >> 8) & 0xFF;
                u0 = SDL_min(u0, u);
                u1 = SDL_max(u1, u);
                v0 = SDL_min(v0, v);
                v1 = SDL_max(v1, v);
                // The upper half of the texture word is the CLUT at vertex 0 and the texture page
                // at vertex 1, where nine bits are kept. At later vertices it is ignored here.
                if (i == 0)
                    clut = (uint16_t)(tex >> 16);
                else if (i == 1)
                    page = (uint16_t)((tex >> 16) & 0x1FF);
            }
        }
    }
    // The batch must take the largest polygon before anything of this one is
    // recorded (a flush would forget its pending write).
    if (BatchNeedsFlush(32, 48))
        Draw_FlushFor(FLUSH_OVERFLOW);
    if (textured) {
        PrepareClutForPrim(page, clut);
        if (FootprintHitsPending(page, u0, u1, v0, v1))
            Draw_FlushFor(FLUSH_FEEDBACK);
    }
    // The box takes exclusive maxima, hence the + 1. It is recorded after the feedback test so
    // that the polygon does not collide with itself.
    AddPrimBox(x0, y0, x1 + 1, y1 + 1);
    // Set now: a feedback flush between the two triangles of a quad must
    // refresh the sampled VRAM for the first one.
    if (textured)
        g_batch.textured = 1;

    // Eight slots cover both outcomes: two exact quads of four vertices, or six vertices for a
    // plain quad.
    ClearSlots(8);
    PsxVertex *v = Slot(0);
    const uint32_t c0 = (uint32_t)items[0];
    const uint8_t alpha = (cmd & 0x02) ? 128 : 255;
    // 128 is the neutral factor when the console multiplies texel by colour, so a raw texture
    // keeps its own colours.
    v[0].r = raw ? 128 : (uint8_t)c0;
    v[0].g = raw ? 128 : (uint8_t)(c0 >> 8);
    v[0].b = raw ? 128 : (uint8_t)(c0 >> 16);
    v[0].a = alpha;

    uint16_t halves[4] = {};
    int32_t idx = 1;
    for (int32_t i = 0; i < nv; i++)
        idx += (int32_t)DecodePrimVertex(&v[i], cmd, need - idx, &items[idx], &halves[i]);

    uint16_t attr;
    if (textured) {
        // The page stays in the draw state: later rectangles and lines have no page word of their
        // own and use this one.
        g_draw.texture_page = page;
        attr = page;
    } else {
        attr = (uint16_t)(g_draw.texture_page | PAGE_ATTR_UNTEXTURED);
        clut = 0xFFFF;
    }
    // Flat untextured polygons and raw textures are not dithered, even with dithering on.
    if (!Nubo_VideoGetDisableDithering() && g_draw.dither && !raw && (gouraud || textured))
        attr |= PAGE_ATTR_DITHER;

    // Size limit per triangle.
    static const int32_t kTri[2][3] = {{0, 1, 2}, {2, 1, 3}};
    // Each half of a quad is judged separately on integer positions. With x values 0, 1000, 0 and
    // 1100 the first triangle spans 1000 and stays, the second spans 1100 and goes, so the mask
    // becomes 2.
    g_culled_triangles = 0;
    for (int32_t t = 0; t < (quad ? 2 : 1); t++) {
        int32_t mx0 = INT32_MAX, mx1 = INT32_MIN, my0 = INT32_MAX, my1 = INT32_MIN;
        for (int32_t k = 0; k < 3; k++) {
            const PsxVertex &p = v[kTri[t][k]];
            mx0 = SDL_min(mx0, (int32_t)p.x);
            mx1 = SDL_max(mx1, (int32_t)p.x);
            my0 = SDL_min(my0, (int32_t)p.y);
            my1 = SDL_max(my1, (int32_t)p.y);
        }
        if (mx1 - mx0 > 1023 || my1 - my0 > 511)
            g_culled_triangles |= 1u << t;
    }
    // Also needed for shaded raw polygons: decoding has put the command's colours into vertices 1
    // and up, and this restores the neutral 128.
    if (!gouraud || raw)
        for (int32_t i = 1; i < nv; i++) {
            v[i].r = v[0].r;
            v[i].g = v[0].g;
            v[i].b = v[0].b;
            v[i].a = v[0].a;
        }
    for (int32_t i = 1; i < nv; i++)
        v[i].a = alpha;
    // Runs after the size test, so the side extension cannot push a polygon over the limit.
    if (!textured && IsSqueezedDrawArea())
        WidenFullWidth(v, nv);

    // Depths.
    bool all_depth = true, some_depth = false, all_plain = true, finite = true;
    float dmin = INFINITY, dmax = 0.0f;
    for (int32_t i = 0; i < nv; i++) {
        const float d = v[i].precise_depth;
        finite = finite && isfinite(v[i].precise_x) && isfinite(v[i].precise_y) && isfinite(d);
        if (d > 0.0f) {
            some_depth = true;
            dmin = fminf(dmin, d);
            dmax = fmaxf(dmax, d);
        } else {
            all_depth = false;
        }
        all_plain = all_plain && (v[i].page_attr & PAGE_ATTR_PRECISE) && d > 0.0f;
    }
    const bool correction = g_render_config.geometry_correction_applied;
    // Depth is used for all vertices or for none. One missing depth, or correction being off, sets
    // them all to -1. A spread of more than eight times is flattened to an equal 1.0: depths 100
    // and 900 are flattened, 100 and 800 are kept.
    for (int32_t i = 0; i < nv; i++) {
        if (all_depth && dmax > 8.0f * dmin)
            v[i].precise_depth = 1.0f;
        else if (!all_depth)
            v[i].precise_depth = -1.0f;
        if (!correction)
            v[i].precise_depth = -1.0f;
    }
    if (g_precision_trace_count > 0 && g_render_config.geometry_correction_applied) {
        uint64_t *c = g_precision_trace_counters;
        c[all_plain && some_depth ? PRECISION_POLYGONS_PRECISE : PRECISION_POLYGONS_FALLBACK]++;
        if (!finite)
            c[PRECISION_POLYGONS_NONFINITE]++;
        if (!some_depth)
            c[PRECISION_POLYGON_NONE]++;
        else if (!all_depth)
            c[PRECISION_POLYGON_MIXED]++;
    }
    // Both paths replace the page_attr set in decoding with `attr`, so the precise mark has to be
    // carried over here. One vertex without it takes it from the whole polygon.
    if (all_plain)
        attr |= PAGE_ATTR_PRECISE;

    if (ExactTrianglesAllowed(v, nv)) {
        // PushExactTriangle writes into the same slots that `v` points to, so the vertices are
        // copied out first.
        PsxVertex decoded[4];
        memcpy(decoded, v, sizeof(PsxVertex) * (size_t)nv);
        for (int32_t t = 0; t < (quad ? 2 : 1); t++) {
            uint32_t written = 0;
            if (!(g_culled_triangles & (1u << t))) {
                if (t == 1 && textured && !(g_culled_triangles & 1)) {
                    // The second triangle may sample what the first one drew.
                    int32_t qu0 = 255, qu1 = 0, qv0 = 255, qv1 = 0;
                    // Takes the range over all four vertices although the second triangle uses
                    // three; the range can only be too large, at the cost of a needless flush.
                    for (int32_t i = 0; i < 4; i++) {
                        qu0 = SDL_min(qu0, (int32_t)decoded[i].u);
                        qu1 = SDL_max(qu1, (int32_t)decoded[i].u);
                        qv0 = SDL_min(qv0, (int32_t)decoded[i].v);
                        qv1 = SDL_max(qv1, (int32_t)decoded[i].v);
                    }
                    int32_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
                    for (int32_t k = 0; k < 3; k++) {
                        bx0 = SDL_min(bx0, decoded[kTri[0][k]].x + ox);
                        bx1 = SDL_max(bx1, decoded[kTri[0][k]].x + ox);
                        by0 = SDL_min(by0, decoded[kTri[0][k]].y + oy);
                        by1 = SDL_max(by1, decoded[kTri[0][k]].y + oy);
                    }
                    if (FootprintOverlaps(page, qu0, SDL_min(qu1, 255), qv0, SDL_min(qv1, 255), bx0, by0,
                                          bx1 - bx0 + 1, by1 - by0 + 1)) {
                        Draw_FlushFor(FLUSH_FEEDBACK);
                        // The flush dropped the box recorded earlier, and the second triangle is
                        // still to be drawn, so it is added again.
                        AddPrimBox(x0, y0, x1 + 1, y1 + 1);
                    }
                }
                const PsxVertex *tri[3] = {&decoded[kTri[t][0]], &decoded[kTri[t][1]], &decoded[kTri[t][2]]};
                written = PushExactTriangle(tri, attr, clut);
            }
            // A drawn triangle gives 4 vertices and 6 indices; a culled or invisible one gives 0
            // and 0.
            InterpPushPrim(written, written / 4 * 6);
        }
        return need;
    }

    // Plain triangles with the planes at their vertices.
    const uint32_t base = g_batch.vertex_count;
    uint32_t nverts = 3, nidx = 3;
    if (quad) {
        // The copy is needed because slot 3 is both the source of the last vertex and the first
        // slot written. Shared corners are doubled since each triangle gets attributes of its own
        // from SetupTriangleAttributes.
        PsxVertex second[3] = {v[2], v[1], v[3]};
        for (int32_t k = 0; k < 3; k++) {
            v[3 + k] = second[k];
            g_batch.depth_mirror[g_batch.vertex_cursor + 3 + k] = second[k].precise_depth;
        }
        nverts = 6;
        nidx = 6;
    }
    for (uint32_t k = 0; k < nverts; k++) {
        v[k].page_attr = (uint16_t)(attr | PAGE_ATTR_AFFINE);
        v[k].clut = clut;
        SetWindow(&v[k]);
        v[k].plane_b[3] = g_clut_cache.row;
    }
    SetupTriangleAttributes(&v[0]);
    if (quad)
        SetupTriangleAttributes(&v[3]);
    // A culled triangle keeps its three indices, all pointing at its first vertex, so it covers
    // nothing and the counts stay the same. With base 30 and the second triangle culled, its
    // indices are 33, 33, 33.
    for (uint32_t t = 0; t < nidx / 3; t++)
        for (uint32_t k = 0; k < 3; k++)
            *IndexSlot(t * 3 + k) = (g_culled_triangles & (1u << t)) ? base + t * 3 : base + t * 3 + k;
    InterpPushPrim(nverts, nidx);
    return need;
}

// Draws a rectangle as one quad of two triangles with one texel per pixel and returns the items
// used. As for polygons, flushes and the feedback test come before the box is recorded and the
// slots are filled.
static int32_t PushRectangle(uint64_t *items, uint32_t cmd) {
    const bool textured = cmd & 0x04, raw = textured && (cmd & 0x01);
    const int32_t need = ItemsNeeded(cmd);
    const uint32_t size = (cmd >> 3) & 3;
    const uint32_t colour = (uint32_t)items[0], pos = (uint32_t)items[1];
    const uint32_t tex = textured ? (uint32_t)items[2] : 0;
    int32_t w, h;
    switch (size) {
    case 0: {
        // Width is 0 to 1023 and height 0 to 511. A zero makes a quad without area, which is still
        // pushed.
        const uint32_t sz = (uint32_t)items[textured ? 3 : 2];
        w = sz & 0x3FF;
        h = (sz >> 16) & 0x1FF;
        break;
    }
    case 1: w = h = 1; break;
    case 2: w = h = 8; break;
    default: w = h = 16; break;
    }
    const int32_t ox = g_draw.offset_x, oy = g_draw.offset_y;
    // The wrap to 11 bits applies to the sum with the offset, which is then taken off again.
    // Position 1000 with offset 100 gives 1100, wraps to -948 and is stored as -1048.
    const int32_t x = SignExtend11((uint32_t)(SignExtend11(pos) + ox)) - ox;
    const int32_t y = SignExtend11((uint32_t)(SignExtend11(pos >> 16) + oy)) - oy;
    const uint16_t page = g_draw.texture_page;
    const int32_t u = tex & 0xFF, v = (tex >> 8) & 0xFF;
    const uint16_t clut = textured ? (uint16_t)(tex >> 16) : 0xFFFF;

    if (BatchNeedsFlush(32, 48))
        Draw_FlushFor(FLUSH_OVERFLOW);
    if (textured) {
        PrepareClutForPrim(page, clut);
        if (FootprintHitsPending(page, u, u + w - 1, v, v + h - 1))
            Draw_FlushFor(FLUSH_FEEDBACK);
    }
    AddPrimBox(x, y, x + w, y + h);

    ClearSlots(8);
    PsxVertex *q = Slot(0);
    const int32_t cx[4] = {x, x + w, x, x + w}, cy[4] = {y, y, y + h, y + h};
    const uint8_t alpha = (cmd & 0x02) ? 128 : 255;
    const bool squeezed = IsSqueezedDrawArea();
    for (int32_t k = 0; k < 4; k++) {
        q[k].x = (int16_t)cx[k];
        q[k].y = (int16_t)cy[k];
        q[k].precise_x = (float)cx[k];
        q[k].precise_y = (float)cy[k];
        q[k].precise_depth = -1.0f;
        q[k].r = raw ? 128 : (uint8_t)colour;
        q[k].g = raw ? 128 : (uint8_t)(colour >> 8);
        q[k].b = raw ? 128 : (uint8_t)(colour >> 16);
        q[k].a = alpha;
        q[k].clut = clut;
        SetWindow(&q[k]);
        q[k].plane_b[3] = g_clut_cache.row;
        if (textured) {
            // The far edge is one past the last texel and is not cut to 8 bits: u 240 with width
            // 16 gives 256, so interpolation runs forwards instead of back to 0.
            q[k].u = (uint16_t)(u + (k & 1 ? w : 0));
            q[k].v = (uint16_t)(v + (k & 2 ? h : 0));
            q[k].page_attr = page;
            // In a squeezed draw area sampling is held to the rectangle's own texels, 240 to 255
            // in the example above; otherwise the limits are wide open.
            if (squeezed) {
                q[k].clamp[0] = (float)u;
                q[k].clamp[1] = (float)v;
                q[k].clamp[2] = (float)(u + w - 1);
                q[k].clamp[3] = (float)(v + h - 1);
            } else {
                q[k].clamp[0] = q[k].clamp[1] = -32768.0f;
                q[k].clamp[2] = q[k].clamp[3] = 32767.0f;
            }
        } else {
            q[k].page_attr = (uint16_t)(page | PAGE_ATTR_UNTEXTURED);
            q[k].clamp[0] = q[k].clamp[1] = -32768.0f;
            q[k].clamp[2] = q[k].clamp[3] = 32767.0f;
        }
    }
    if (!textured && squeezed)
        WidenFullWidth(q, 4);
    // A 16 x 16 textured rectangle takes the current sprite-atlas mark.
    if (textured && size == 3 && g_atlas_mark.entry >= 0) {
        // Cells lie 240 to a row at a pitch of 68, each with 64 used pixels inside a margin of 2.
        // Cell 241 is column 1, row 1, so both its u and v run from 70 to 134 before the division
        // by the atlas size, 16320 by 8160.
        const int32_t cell = g_atlas_mark.cell_offset + g_atlas_mark.first_cell;
        float mode = DrawHdReplacement() ? 1.0f : 0.0f;
        // With mode_bit set the result is 2 or 3, never 0, even when replacement is off.
        if (g_atlas_mark.mode_bit)
            mode = (Nubo_VideoGetWidescreen() && DrawHdReplacement()) ? 2.0f : 3.0f;
        for (int32_t k = 0; k < 4; k++) {
            q[k].atlas_u = (float)((cell % 240) * 68 + 2 + (k & 1 ? 64 : 0)) / 16320.0f;
            q[k].atlas_v = (float)((cell / 240) * 68 + 2 + (k & 2 ? 64 : 0)) / 8160.0f;
            q[k].atlas_mode = mode;
        }
    }
    const uint32_t base = g_batch.vertex_count;
    const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    for (int32_t i = 0; i < 6; i++)
        *IndexSlot(i) = base + idx[i];
    InterpPushPrim(4, 6);
    return need;
}

// Draws the command at `items` and returns how many items to skip, at least 1, so that a caller
// walking the queue moves on. The top byte selects the kind: 0x20 to 0x3F polygons, 0x40 to 0x5F
// lines, 0x60 to 0x7F rectangles. Anything else is logged and skipped by one item.
int32_t Draw_PushPrim(uint64_t *items, int32_t left) {
    PresentPendingFrame();
    VideoStartIfNeeded();
    if (VideoCpuMode()) {
        g_atlas_mark.mode_bit = false;
        const int32_t used = Software_PushPrim(items, left);
        return used < 1 ? 1 : used;
    }
    g_current_packet = items;
    if (left < 1)
        return 1;
    const uint32_t cmd = (uint32_t)items[0] >> 24;
    int32_t used;
    if (cmd >= 0x40 && cmd < 0x60) {
        if (BatchNeedsFlush(32, 48))
            Draw_FlushFor(FLUSH_OVERFLOW);
        const int32_t *vp = g_draw.viewport;
        // The pixels of a line are not known yet, so the whole viewport counts as written.
        DrawBatchAddWrite(vp[0], vp[1], vp[2], vp[3]);
        used = DrawLinePrim(items, left, cmd);
    } else if (cmd >= 0x20 && cmd < 0x80) {
        const int32_t need = ItemsNeeded(cmd);
        if (left < need) {
            // Cut short by the end of the queue: dropped, nothing stale drawn.
            used = left;
        } else {
            used = cmd < 0x40 ? PushPolygon(items, cmd) : PushRectangle(items, cmd);
        }
    } else {
        NUBO_LOGW("code %02X not supported", cmd);
        // This early return has to clear the mark too, or it would stick to the next 16 x 16
        // rectangle.
        g_atlas_mark = {-1, 0, 0, false};
        return 1;
    }
    // Textured rectangles get the flag here; PushPolygon has set it earlier for the flush between
    // its two triangles.
    if (cmd & 0x04)
        g_batch.textured = 1;
    g_atlas_mark = {-1, 0, 0, false};
    return used;
}
