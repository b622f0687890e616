// Triangle course items and their recursive subdivision (see the header).
// Every packet takes its room through the primitive-area guard; once the
// guard refuses, the subdivision of the item stops building.
#include "game/render3d/course_triangles.h"

#include "game/core/frame_loop.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/course_item_draw.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

// Projects a course triangle, rejects it by facing, depth and screen position, then writes either
// one packet or a recursive set of smaller ones. DrawTriangle does the tests and leaves the
// corners in slot 0 of course_draw_state, with the palette, texture page and projection flags
// beside them. draw_subdivided_triangle adds the texture coordinates and starts
// subdivide_triangle, which fills the deeper slots and emits the leaves. The GTE registers are
// shared working state, so the order of commands and register reads matters.
enum : uint32_t {
    GTE_VXY0 = 0, GTE_VZ0 = 1, GTE_RGBC = 6, GTE_OTZ = 7, GTE_IR0 = 8, GTE_IR1 = 9,
    GTE_SXY0 = 12, GTE_SZ1 = 17, GTE_RGB0 = 20, GTE_RGB2 = 22, GTE_MAC0 = 24,
    GTE_RFC = 21, GTE_FLAG = 31,
    GTE_RTPT = 0x280030, GTE_NCLIP = 0x1400006, GTE_AVSZ3 = 0x158002D,
    GTE_DPCS = 0x780010, GTE_DPCT = 0xF8002A, GTE_INTPL = 0x980011,
};

constexpr int32_t kHalf = 2048;   // IR0 of a midpoint
// With otz 750 the first row gives class 2, since 750 lies between 608 and 816, and the second
// gives class 3, since 750 is at least 716. A higher class takes more levels off the subdivision.
constexpr int32_t kThresholds[2][4] = {{1008, 816, 608, 384}, {908, 716, 508, 284}};   // near-class flag clear, set
constexpr uint32_t kFlatTexTriWords = 7, kGouraudTexTriWords = 9;
// The values 1, 2 and 4 stand for edges p-q, q-r and p-r. The child at p touches p-q and p-r, so
// it keeps 1 + 4 = 5; its third side lies inside the parent and must not get a crack line.
constexpr uint32_t kCornerP = 5, kCornerR = 6, kCornerQ = 3;   // the edge flags each corner child keeps

struct TriState {
    bool full;                        // the primitive area refused a packet: the subdivision stops
};
TriState g_tri;

CourseDrawState &State() { return course_draw_state; }

void FarColour(int32_t r, int32_t g, int32_t b) {
    Nubo_GteWriteControl(GTE_RFC, (uint32_t)r);
    Nubo_GteWriteControl(GTE_RFC + 1, (uint32_t)g);
    Nubo_GteWriteControl(GTE_RFC + 2, (uint32_t)b);
}

void ReloadFarColour() {
    const int32_t *kept = State().kept_far_colour;
    FarColour(kept[0], kept[1], kept[2]);
}

void LoadVertex(uint32_t slot, const TriVertex &v) {
    Nubo_GteWriteData(GTE_VXY0 + 2 * slot, (uint16_t)v.x | (uint32_t)(uint16_t)v.y << 16);
    Nubo_GteWriteData(GTE_VZ0 + 2 * slot, (uint32_t)(int32_t)v.z);
}

// A midpoint into `out` with IR0 at one half: the position by INTPL between
// `ir_pos` (IR1-3) and `far_pos` (the far colour), the texture coordinates
// and the colour by DPCS from `from` (RGBC) towards `to` (far colour).
void Midpoint(const TriVertex &far_pos, const TriVertex &ir_pos, const TriVertex &from, const TriVertex &to,
              TriVertex &out) {
    // INTPL computes IR + (far - IR) * IR0 / 4096, so with IR0 at 2048 the coordinates 100 and 200
    // give 150.
    FarColour(far_pos.x, far_pos.y, far_pos.z);
    Nubo_GteWriteData(GTE_IR1, (uint32_t)(int32_t)ir_pos.x);
    Nubo_GteWriteData(GTE_IR1 + 1, (uint32_t)(int32_t)ir_pos.y);
    Nubo_GteWriteData(GTE_IR1 + 2, (uint32_t)(int32_t)ir_pos.z);
    Nubo_GteCommand(GTE_INTPL);
    out.x = (int16_t)Nubo_GteReadData(GTE_IR1);
    out.y = (int16_t)Nubo_GteReadData(GTE_IR1 + 1);
    out.z = (int16_t)Nubo_GteReadData(GTE_IR1 + 2);

    // DPCS expects the far colour at 16 times the byte scale. From u 20 towards u 10 it forms (320
    // + 160) / 2 = 240, stored as 15. Red carries u and green v; blue is masked off.
    FarColour((to.uv & 0xFF) * 16, (to.uv >> 8) * 16, 0);
    Nubo_GteWriteData(GTE_RGBC, from.uv);
    Nubo_GteCommand(GTE_DPCS);
    out.uv = (uint16_t)(Nubo_GteReadData(GTE_RGB2) & 0xFFFF);

    FarColour((int32_t)(to.colour & 0xFF) * 16, (int32_t)((to.colour >> 8) & 0xFF) * 16,
              (int32_t)((to.colour >> 16) & 0xFF) * 16);
    // The top byte of RGBC passes unchanged into the result, so the midpoint inherits the packet
    // command held in that corner's colour word.
    Nubo_GteWriteData(GTE_RGBC, from.colour);
    Nubo_GteCommand(GTE_DPCS);
    out.colour = Nubo_GteReadData(GTE_RGB2);
}

void EmitTriangle(TriVertex &p, TriVertex &q, TriVertex &r) {
    CourseDrawState &s = State();
    uint32_t *w = course_item_packet(kGouraudTexTriWords);
    if (w == nullptr) {
        g_tri.full = true;
        return;
    }
    w[0] = p.colour;
    course_item_xy(&w[1], &p.sxy);
    w[2] = (uint32_t)(uint16_t)s.clut << 16 | p.uv;
    w[3] = q.colour;
    course_item_xy(&w[4], &q.sxy);
    w[5] = (uint32_t)s.tpage << 16 | q.uv;
    w[6] = r.colour;
    course_item_xy(&w[7], &r.sxy);
    w[8] = r.uv;
    course_item_tag(w, s.tag_flags);
}

void ChildLines(const TriVertex &corner, uint32_t part, bool lines, uint32_t edges, uint32_t first_bit,
                const TriVertex &first_a, const TriVertex &first_b, uint32_t second_bit, const TriVertex &second_a,
                const TriVertex &second_b) {
    CourseDrawState &s = State();
    s.line_count = 0;
    s.part = part | TRI_OUTLINE_PART;
    if (!lines) return;
    if (edges & first_bit) emit_edge_polyline3(corner.sxy, first_a.sxy, first_b.sxy);
    if (edges & second_bit) emit_edge_polyline3(corner.sxy, second_a.sxy, second_b.sxy);
}

struct TriItem {
    const CourseTriangle *t;
    const uint32_t *window;           // kind 10's, else null
};

void DrawTriangle(const TriItem &item) {
    CourseDrawState &s = State();
    const CourseTriangle &t = *item.t;
    const view_record_t &view = *s.view;
    TriVertex *v = s.tri.slot[0];
    const int16_t xs[3] = {t.x0, t.x1, t.x2}, ys[3] = {t.y0, t.y1, t.y2};
    const int16_t zs[3] = {t.z0, t.z1, (int16_t)(t.z2_word & 0xFFFF)};
    for (uint32_t i = 0; i < 3; i++) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = zs[i];
        v[i].uv = 0;
        v[i].colour = t.colours[i];
        LoadVertex(i, v[i]);
    }
    Nubo_GteCommand(GTE_RTPT);
    for (uint32_t i = 0; i < 3; i++) {
        Nubo_GteStoreData(GTE_SXY0 + i, &v[i].sxy);
        v[i].sz = (int32_t)(Nubo_GteReadData(GTE_SZ1 + i) & 0xFFFF);
    }
    // Each GTE command rewrites FLAG, so the projection's errors are read before NCLIP runs. NCLIP
    // and AVSZ3 both write MAC0, so the area is read between them.
    const uint32_t flag = Nubo_GteReadControl(GTE_FLAG);
    Nubo_GteCommand(GTE_NCLIP);
    const int32_t area = (int32_t)Nubo_GteReadData(GTE_MAC0);
    Nubo_GteCommand(GTE_AVSZ3);

    // Facing, with the tagging rule.
    const bool faces = (area > 0) != (view.mirror_flag > 0);
    bool any_near = false, all_near = true;
    for (uint32_t i = 0; i < 3; i++) {
        any_near = any_near || v[i].sz <= ITEM_NEAR_DEPTH;
        all_near = all_near && v[i].sz <= ITEM_NEAR_DEPTH;
    }
    bool goes_on = faces;
    if (object_tag != 0) {
        s.near = any_near ? 1 : 0;
        // With tagging on, a back-facing triangle still goes on to the later tests when at least
        // one corner is near, and it carries a mark saying so.
        if (any_near && !faces) {
            s.tag_flags |= ITEM_TAG_BACK_FACING;
            goes_on = true;
        }
    }
    if (!goes_on) return;

    s.bias = (int32_t)(t.z2_word >> TRIANGLE_BIAS_SHIFT);
    const int32_t otz = (int32_t)(Nubo_GteReadData(GTE_OTZ) & 0xFFFF);
    s.edge_colour = t.edge_colour;

    // Colours: far one flat colour, near the three cued corner colours.
    const bool far = view.depth_limit < otz;
    uint32_t flat = 0, cued[3] = {};
    if (far) {
        Nubo_GteWriteData(GTE_RGBC, t.far_colour);
        Nubo_GteCommand(GTE_DPCS);
        flat = Nubo_GteReadData(GTE_RGB2);
    } else {
        // DPCT cues the three colours in the RGB queue but takes the command byte from RGBC, so
        // corner 0's top byte ends up in all three results. The cue factor in IR0 is still the one
        // RTPT left.
        Nubo_GteWriteData(GTE_RGBC, t.colours[0]);
        for (uint32_t i = 0; i < 3; i++) Nubo_GteWriteData(GTE_RGB0 + i, t.colours[i]);
        Nubo_GteCommand(GTE_DPCT);
        for (uint32_t i = 0; i < 3; i++) cued[i] = Nubo_GteReadData(GTE_RGB0 + i);
    }
    s.proj_flags = (int32_t)((t.edge_colour >> 31) << 1 | flag >> 31);

    const uint32_t xy[3] = {v[0].sxy, v[1].sxy, v[2].sxy};
    const bool off = course_points_off_screen(xy, 3) != 0;
    const int32_t index = otz >> (view.detail_level & 31);
    if (index > ITEM_INDEX_LIMIT) return;
    if (index == 0 && all_near) {
        if (object_tag == 0) return;
        s.tag_flags = ITEM_TAG_NEAR_PLANE;
    }
    const int32_t *th = kThresholds[view.depth_word != 0 ? 1 : 0];
    const int32_t depth_class = otz >= th[0] ? 4 : otz >= th[1] ? 3 : otz >= th[2] ? 2 : otz >= th[3] ? 1 : 0;
    if (off) return;
    s.ot_entry = ot_entry(cur_ot, OT_ENTRIES, ITEM_BASE_ENTRY + s.bias + index);

    const uint16_t uv2 = (uint16_t)(t.u2 | t.v2 << 8);
    if (far) {
        CourseTexRecord tex = {t.tex0, t.tex1, uv2, 0};
        uint32_t window = item.window ? *item.window : 0;
        if (t.z2_word & TRIANGLE_HALF_TEXTURE) {
            tex = half_texture_record(tex);
            window = half_texture_window(window);
        }
        // An ordering-table entry filled at its head draws its newest packet first, so the window
        // reset goes in before the polygon and the window set after it.
        if (item.window) emit_window_reset();
        uint32_t *w = course_item_packet(kFlatTexTriWords);
        if (w != nullptr) {
            w[0] = flat;
            course_item_xy(&w[1], &v[0].sxy);
            w[2] = tex.tex0;
            course_item_xy(&w[3], &v[1].sxy);
            w[4] = tex.tex1;
            course_item_xy(&w[5], &v[2].sxy);
            w[6] = tex.uv2;
            course_item_tag(w, s.tag_flags);
        }
        if (item.window) emit_window_set((uint32_t)TEX_WINDOW_COMMAND, window);
        return;
    }

    // The distance class is taken off the levels the item asks for: a field of 3 in class 2 leaves
    // one subdivision, in class 3 or 4 none.
    const int32_t b = (int32_t)((t.levels >> ITEM_LEVEL_B_SHIFT) & ITEM_LEVEL_MASK) - depth_class;
    const int32_t depth = b > 0 ? b : 0;
    if (depth > 0) {
        s.clut = (int16_t)(t.tex0 >> 16);
        s.tpage = (uint16_t)(t.tex1 >> 16);
        // The split starts from cued colours, so midpoints average finished colours and the leaves
        // need no further cueing.
        for (uint32_t i = 0; i < 3; i++) v[i].colour = cued[i];
        if (item.window) emit_window_reset();
        draw_subdivided_triangle(t.tex0, t.tex1, uv2, depth);
        if (item.window) emit_window_set(*item.window, 0);
        return;
    }
    if (item.window) emit_window_reset();
    uint32_t *w = course_item_packet(kGouraudTexTriWords);
    if (w != nullptr) {
        w[0] = cued[0];
        course_item_xy(&w[1], &v[0].sxy);
        w[2] = t.tex0;
        w[3] = cued[1];
        course_item_xy(&w[4], &v[1].sxy);
        w[5] = t.tex1;
        w[6] = cued[2];
        course_item_xy(&w[7], &v[2].sxy);
        w[8] = uv2;
        course_item_tag(w, s.tag_flags);
    }
    if (item.window) emit_window_set((uint32_t)TEX_WINDOW_COMMAND, *item.window);
}

} // namespace

extern "C" {

int32_t sub_triangle_visible(const TriVertex *p, const TriVertex *q, const TriVertex *r) {
    Nubo_GteLoadData(GTE_SXY0, &p->sxy);
    Nubo_GteLoadData(GTE_SXY0 + 1, &q->sxy);
    Nubo_GteLoadData(GTE_SXY0 + 2, &r->sxy);
    Nubo_GteCommand(GTE_NCLIP);
    const uint32_t xy[3] = {p->sxy, q->sxy, r->sxy};
    if (course_points_off_screen(xy, 3)) return 0;
    const bool mirror = State().view->mirror_flag > 0;
    return (!mirror) != ((int32_t)Nubo_GteReadData(GTE_MAC0) <= 0) ? 1 : 0;
}

// Three children recurse and the centre one loops, giving at most 4 to the power of depth leaves,
// 256 at depth 4. A level's midpoints live in slot + 1 and its children write only to deeper
// slots, so they stay valid until the last child is done.
void subdivide_triangle(TriVertex *p, TriVertex *q, TriVertex *r, int32_t depth, int32_t slot, uint32_t edges,
                        uint32_t part) {
    CourseDrawState &s = State();
    s.line_count = 0;
    s.part = part;
    // The centre child is iterated: each pass draws the three corner children
    // and goes on with the centre one level deeper.
    for (;;) {
        if (g_tri.full) return;
        if (depth <= 0) {
            EmitTriangle(*p, *q, *r);
            return;
        }
        const int32_t next = slot + 1;
        if (next >= TRI_SLOTS) return;   // not reached: the depth never passes 4
        const bool lines = depth < 2 && (s.proj_flags & PROJ_NO_EDGE_LINES) == 0;
        TriVertex *m = s.tri.slot[next];
        TriVertex &pq = m[0], &qr = m[1], &pr = m[2];
        // RTPT leaves its own cue factor in IR0, so one half has to be loaded again on each pass.
        Nubo_GteWriteData(GTE_IR0, kHalf);
        Midpoint(*q, *p, *p, *q, pq);
        Midpoint(*q, *r, *r, *q, qr);
        Midpoint(*p, *r, *r, *p, pr);
        // The midpoints were made in model space and are projected on their own, which keeps the
        // perspective that halving screen points would lose.
        for (uint32_t i = 0; i < 3; i++) LoadVertex(i, m[i]);
        Nubo_GteCommand(GTE_RTPT);
        for (uint32_t i = 0; i < 3; i++) {
            Nubo_GteStoreData(GTE_SXY0 + i, &m[i].sxy);
            m[i].sz = (int32_t)(Nubo_GteReadData(GTE_SZ1 + i) & 0xFFFF);
        }

        // Children are numbered part * 4 + 0 to 3, so numbers stay distinct down the levels: a
        // start at 3 with depth 2 gives 12 to 15, then leaves 48 to 63.
        const uint32_t c4 = part * 4;
        if (sub_triangle_visible(p, &pq, &pr)) {
            subdivide_triangle(p, &pq, &pr, depth - 1, next, edges & kCornerP, c4);
            ChildLines(*p, c4, lines, edges, 1, *p, pq, 4, pr, pr);
        }
        if (g_tri.full) return;
        if (sub_triangle_visible(&pr, &qr, r)) {
            subdivide_triangle(&pr, &qr, r, depth - 1, next, edges & kCornerR, c4 + 1);
            ChildLines(*r, c4 + 1, lines, edges, 2, qr, qr, 4, *r, pr);
        }
        if (g_tri.full) return;
        if (sub_triangle_visible(&pq, q, &qr)) {
            subdivide_triangle(&pq, q, &qr, depth - 1, next, edges & kCornerQ, c4 + 2);
            ChildLines(*q, c4 + 2, lines, edges, 1, pq, pq, 2, *q, qr);
        }
        if (!sub_triangle_visible(&pr, &pq, &qr)) return;
        s.line_count = 0;
        // ChildLines may have left the outline bit in the shared part number, so the centre child
        // sets its own. It touches no outer edge, hence edges 0, and the order pr, pq, qr keeps
        // the parent's winding for the facing test.
        part = c4 + 3;
        s.part = part;
        edges = 0;
        p = &pr;
        q = &pq;
        r = &qr;
        depth--;
        slot = next;
    }
}

void draw_subdivided_triangle(uint32_t tex0, uint32_t tex1, uint16_t uv2, int32_t depth) {
    CourseDrawState &s = State();
    TriVertex *v = s.tri.slot[0];
    v[0].uv = (uint16_t)(tex0 & 0xFFFF);
    v[1].uv = (uint16_t)(tex1 & 0xFFFF);
    v[2].uv = uv2;
    g_tri.full = false;
    const bool outline_allowed = (s.proj_flags & PROJ_NO_EDGE_LINES) == 0;
    if (depth <= 1) {
        subdivide_triangle(&v[0], &v[1], &v[2], 1, 0, 0, 2);
        s.part = TRI_OUTLINE_PART | 2;
        s.line_count = 0;
        // With a single level the outline runs through the midpoints still held in slot 1. Corner,
        // midpoint, next corner and back to the first corner enclose the sliver between the bent
        // edge and the straight one.
        if (outline_allowed && (s.proj_flags & PROJ_GTE_ERROR) == 0 && !g_tri.full) {
            const TriVertex *m = s.tri.slot[1];
            emit_edge_polyline4(v[0].sxy, m[0].sxy, v[1].sxy, v[0].sxy);
            emit_edge_polyline4(v[1].sxy, m[1].sxy, v[2].sxy, v[1].sxy);
            emit_edge_polyline4(v[2].sxy, m[2].sxy, v[0].sxy, v[2].sxy);
        }
    } else {
        const int32_t d = depth < TRI_DEPTH_MAX ? depth : TRI_DEPTH_MAX;
        subdivide_triangle(&v[0], &v[1], &v[2], d, 0, 7, (uint32_t)d + 1);
        s.part = ((uint32_t)d + 1) | TRI_OUTLINE_PART;
        s.line_count = 0;
        if (outline_allowed && !g_tri.full) emit_edge_polyline4(v[0].sxy, v[1].sxy, v[2].sxy, v[0].sxy);
    }
    // The midpoints used the far colour registers as operands; without the reload the next item's
    // cueing would blend towards the last operand.
    ReloadFarColour();
}

void draw_course_triangle_item(const void *record, int32_t) {
    DrawTriangle(TriItem{(const CourseTriangle *)record, nullptr});
}

void draw_course_triangle_tw_item(const void *record, int32_t) {
    const CourseTriangleTw *t = (const CourseTriangleTw *)record;
    DrawTriangle(TriItem{&t->item, &t->window});
}

} // extern "C"
