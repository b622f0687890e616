// Quad grid subdivision of the course items (see the header). The two row
// buffers are the pass state's; every packet takes its room through the
// primitive-area guard, and a grid stops building once the guard refuses.
#include "game/render3d/course_grid.h"

#include <string.h>

#include "game/interp/interp_tags.h"
#include "game/widescreen.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

// Splits one textured quad into rows and columns of smaller quads and links a packet for each that
// survives the screen and facing tests. begin_grid fixes the shape and loads the corners' texture
// coordinates; Grid then steps from the edge of corners 0 and 2 to the edge of corners 1 and 3,
// blending a row's two ends, filling between them, projecting, and passing neighbouring rows to
// SubQuad. Corners, row buffers, tag flags and the part word live in course_draw_state, so the
// item must be projected before a grid starts. Blending overwrites the GTE far colour.
enum : uint32_t {
    GTE_VXY0 = 0, GTE_VZ0 = 1, GTE_RGBC = 6, GTE_IR0 = 8, GTE_IR1 = 9,
    GTE_SXY0 = 12, GTE_SZ1 = 17, GTE_RGB2 = 22, GTE_MAC0 = 24, GTE_RFC = 21,
    GTE_RTPT = 0x280030, GTE_NCLIP = 0x1400006, GTE_DPCS = 0x780010, GTE_INTPL = 0x980011,
};

constexpr int32_t kOne = 4096;
// Bit 21, just above the bits 8-20 that hold a row's weight in the part word, so the first row's
// lines cannot share a part with a sub-quad.
constexpr uint32_t kFirstRowPart = 0x200000;
constexpr uint32_t kFlatTexQuadWords = 9, kGouraudTexQuadWords = 12;

struct GridState {
    bool full;                        // the primitive area refused a packet: the grid stops
};
GridState g_grid;

CourseDrawState &State() { return course_draw_state; }

void FarColour(int32_t r, int32_t g, int32_t b) {
    Nubo_GteWriteControl(GTE_RFC, (uint32_t)r);
    Nubo_GteWriteControl(GTE_RFC + 1, (uint32_t)g);
    Nubo_GteWriteControl(GTE_RFC + 2, (uint32_t)b);
}

// Q + (P - Q) x w / 4096 of the positions and texture coordinates into
// `out`, and of the colours when `colour`.
void Blend(const grid_point &p, const grid_point &q, int32_t w, grid_point &out, bool colour) {
    // INTPL yields IR + (far colour - IR) x IR0 / 4096, so P goes in as the far colour and Q as
    // IR1 to IR3. With Q.x = 100, P.x = 500 and w = 1024 the result is 200.
    FarColour(p.x, p.y, p.z);
    Nubo_GteWriteData(GTE_IR1, (uint32_t)(int32_t)q.x);
    Nubo_GteWriteData(GTE_IR1 + 1, (uint32_t)(int32_t)q.y);
    Nubo_GteWriteData(GTE_IR1 + 2, (uint32_t)(int32_t)q.z);
    Nubo_GteWriteData(GTE_IR0, (uint32_t)w);
    Nubo_GteCommand(GTE_INTPL);
    out.x = (int16_t)Nubo_GteReadData(GTE_IR1);
    out.y = (int16_t)Nubo_GteReadData(GTE_IR1 + 1);
    out.z = (int16_t)Nubo_GteReadData(GTE_IR1 + 2);

    // DPCS runs the same blend on bytes, with u and v standing in for red and green. The far
    // colour has four more fraction bits than RGBC, hence the factor 16.
    FarColour(p.u * 16, p.v * 16, 0);
    Nubo_GteWriteData(GTE_RGBC, (uint32_t)q.u | (uint32_t)q.v << 8);
    Nubo_GteWriteData(GTE_IR0, (uint32_t)w);
    Nubo_GteCommand(GTE_DPCS);
    const uint32_t uv = Nubo_GteReadData(GTE_RGB2);
    out.u = (uint8_t)uv;
    out.v = (uint8_t)(uv >> 8);

    if (colour) {
        FarColour((int32_t)(p.colour & 0xFF) * 16, (int32_t)((p.colour >> 8) & 0xFF) * 16,
                  (int32_t)((p.colour >> 16) & 0xFF) * 16);
        // DPCS passes the top byte of RGBC through to its result, so the blended colour inherits
        // Q's packet command byte. A gouraud grid therefore needs that byte in its corner colours.
        Nubo_GteWriteData(GTE_RGBC, q.colour);
        Nubo_GteWriteData(GTE_IR0, (uint32_t)w);
        Nubo_GteCommand(GTE_DPCS);
        out.colour = Nubo_GteReadData(GTE_RGB2);
    }
}

// Point 0 has weight 4096 and point n weight 0: with n = 4 and step = 1024, points 1 to 3 get
// 3072, 2048 and 1024. Projection comes last because it replaces the model coordinates that the
// blends read.
void Fill(grid_point *row, int32_t n, int32_t step, bool colour) {
    for (int32_t i = 1; i < n; i++) Blend(row[0], row[n], kOne - i * step, row[i], colour);
    project_grid_row(row, n);
}

// After projection the first four bytes of a point, x and y, are its packed screen word. Passing
// the address rather than the value lets the precise position tracked for that location follow
// into the packet.
uint32_t *Screen(grid_point &p) { return (uint32_t *)(void *)&p; }
uint32_t ScreenWord(const grid_point &p) {
    uint32_t w;
    memcpy(&w, &p, 4);
    return w;
}
uint32_t Uv(const grid_point &p) { return (uint32_t)p.u | (uint32_t)p.v << 8; }

// A sub-quad's screen test, as the whole quad's.
bool OffScreen(const grid_point *const pts[4]) {
    const view_record_t &view = *State().view;
    // The tag margin widens all four sides, the widescreen margin just left and right.
    const int32_t t = object_tag != 0 ? ITEM_TAG_MARGIN : 0, side = widescreen_frame_state.side_margin;
    const ViewRect &r = view.viewport;
    int right = 0, left = 0, below = 0, above = 0;
    for (int i = 0; i < 4; i++) {
        const int32_t x = pts[i]->x, y = pts[i]->y;   // the screen point after projection
        right += x > r.right + side + t;
        left += x < r.left - side - t;
        below += y > r.bottom + t;
        above += y < r.top - t;
    }
    // Rejects when all four points lie beyond the same edge; a quad whose points are past
    // different edges may still cross the screen and is kept.
    return right == 4 || left == 4 || below == 4 || above == 4;
}

// Takes two points of the earlier row (p0, p1) and two of the next (c0, c1), all already
// projected, and tests the two triangles they form.
void SubQuad(grid_point &p0, grid_point &c0, grid_point &p1, grid_point &c1, bool gouraud) {
    CourseDrawState &s = State();
    Nubo_GteLoadData(GTE_SXY0, Screen(p0));
    Nubo_GteLoadData(GTE_SXY0 + 1, Screen(c0));
    Nubo_GteLoadData(GTE_SXY0 + 2, Screen(p1));
    Nubo_GteCommand(GTE_NCLIP);
    const int32_t area1 = (int32_t)Nubo_GteReadData(GTE_MAC0);
    const grid_point *const pts[4] = {&p0, &c0, &p1, &c1};
    if (OffScreen(pts)) return;
    // Replacing just the first screen point leaves the triangle c1, c0, p1, which winds opposite
    // to p0, c0, p1. A flat visible quad thus gives areas of opposite sign.
    Nubo_GteLoadData(GTE_SXY0, Screen(c1));
    Nubo_GteCommand(GTE_NCLIP);
    const int32_t area2 = (int32_t)Nubo_GteReadData(GTE_MAC0);
    // Both triangles must face away for the quad to count as back-facing; the mirrored view swaps
    // the signs.
    const bool back = s.view->mirror_flag > 0 ? area2 < 0 && area1 > 0 : area2 >= 0 && area1 <= 0;
    s.sub_tag_flags = s.tag_flags;
    if (back) {
        // Tagged items near the camera keep their back-facing parts under a mark. object_tag is
        // tested first because Project updates `near` for tagged items alone.
        if (object_tag == 0 || s.near != 1) return;
        s.sub_tag_flags = s.tag_flags | ITEM_TAG_BACK_FACING;
    }
    uint32_t *w = course_item_packet(gouraud ? kGouraudTexQuadWords : kFlatTexQuadWords);
    if (w == nullptr) {
        // Tells both loops in Grid to stop, since the rest of the patch would ask the same full
        // area for room.
        g_grid.full = true;
        return;
    }
    const uint32_t clut = (uint32_t)(uint16_t)s.clut << 16, tpage = (uint32_t)s.tpage << 16;
    if (gouraud) {
        w[0] = p0.colour, w[3] = c0.colour, w[6] = p1.colour, w[9] = c1.colour;
        course_item_xy(&w[1], Screen(p0));
        w[2] = clut | Uv(p0);
        course_item_xy(&w[4], Screen(c0));
        w[5] = tpage | Uv(c0);
        course_item_xy(&w[7], Screen(p1));
        w[8] = Uv(p1);
        course_item_xy(&w[10], Screen(c1));
        w[11] = Uv(c1);
    } else {
        w[0] = s.corners[0].colour;
        course_item_xy(&w[1], Screen(p0));
        w[2] = clut | Uv(p0);
        course_item_xy(&w[3], Screen(c0));
        w[4] = tpage | Uv(c0);
        course_item_xy(&w[5], Screen(p1));
        w[6] = Uv(p1);
        course_item_xy(&w[7], Screen(c1));
        w[8] = Uv(c1);
    }
    course_item_tag(w, s.sub_tag_flags);
}

// Each row is blended afresh from the model-space corners, which stay unprojected, so the same
// item can be subdivided again at other levels.
void Grid(int32_t a_level, int32_t b_level, const CourseTexRecord *tex, bool gouraud) {
    CourseDrawState &s = State();
    const GridShape shape = begin_grid(a_level, b_level, tex);
    const int32_t a = shape.a, n = shape.n, step = shape.step;
    const uint32_t e = shape.levels;
    const bool lines = (s.proj_flags & PROJ_NO_EDGE_LINES) == 0;
    const bool outline = lines && (s.proj_flags & PROJ_GTE_ERROR) == 0;
    g_grid.full = false;
    const grid_point *c = s.corners;

    grid_point *prev = s.rows[0], *cur = s.rows[1];
    prev[0] = c[0];
    prev[n] = c[2];
    if (!gouraud) prev[0].colour = prev[n].colour = c[0].colour;
    Fill(prev, n, step, gouraud);
    if (outline) {
        // The two lines follow the undivided border 0-1-3 and 0-2-3 from the corners' own screen
        // points. They are left out after a projection error, while the lines along the grid's
        // points are still drawn.
        emit_edge_polyline3(s.corner_xy[0], s.corner_xy[1], s.corner_xy[3]);
        emit_edge_polyline3(s.corner_xy[0], s.corner_xy[2], s.corner_xy[3]);
    }
    if (lines) emit_row_edges(prev, n);

    // The weight drop per row: a = 2 gives 1024, so rows lie at 3072, 2048, 1024 and 0. It divides
    // 4096 exactly, so the last row has weight 0, lands on corners 1 and 3, and m == t ends the
    // loop.
    const int32_t m = kOne >> a;
    for (int32_t t = kOne;;) {
        const int32_t w = t - m;
        Blend(c[0], c[1], w, cur[0], gouraud);
        Blend(c[2], c[3], w, cur[n], gouraud);
        Fill(cur, n, step, gouraud);
        if (lines) {
            emit_edge_line(ScreenWord(cur[0]), ScreenWord(prev[0]));
            emit_edge_line(ScreenWord(cur[n]), ScreenWord(prev[n]));
            if (m == t) emit_row_edges(cur, n);
        }
        for (int32_t i = 0; i < n && !g_grid.full; i++) {
            s.line_count = 0;
            // Packs levels, row weight and column into one number per sub-quad. For a = 2, b = 1,
            // w = 3072, i = 1 it is 0x110C0002; adding 1 keeps the part of an undivided grid's
            // sole quad from being 0.
            s.part = (e | (((uint32_t)w << 8) & 0x1FFF00) | (uint32_t)i) + 1;
            SubQuad(prev[i], cur[i], prev[i + 1], cur[i + 1], gouraud);
        }
        if (m == t || g_grid.full) break;
        t = w;
        // The row just drawn becomes the upper edge of the next strip, so both strips share the
        // very same projected points and no seam opens between them.
        grid_point *const swap = prev;
        prev = cur;
        cur = swap;
    }
}

} // namespace

extern "C" {

GridShape begin_grid(int32_t a, int32_t b, const CourseTexRecord *tex) {
    CourseDrawState &s = State();
    if (a < 0) a = 0;
    // At level 13 the row step 4096 >> a would be 0 and Grid's loop would not reach its end.
    if (a > GRID_LEVEL_MAX) a = GRID_LEVEL_MAX;
    if (b < 0) b = 0;
    if (b > 4) b = 4;
    const int32_t n = 1 << b;
    const GridShape shape = {a, n, kOne / n, (uint32_t)a << 27 | (uint32_t)b << 24};
    s.line_count = 0;
    s.part = shape.levels + kFirstRowPart;
    grid_point *c = s.corners;
    c[0].u = (uint8_t)tex->tex0, c[0].v = (uint8_t)(tex->tex0 >> 8);
    c[1].u = (uint8_t)tex->tex1, c[1].v = (uint8_t)(tex->tex1 >> 8);
    c[2].u = (uint8_t)tex->uv2, c[2].v = (uint8_t)(tex->uv2 >> 8);
    c[3].u = (uint8_t)tex->uv3, c[3].v = (uint8_t)(tex->uv3 >> 8);
    return shape;
}

void project_grid_row(grid_point *row, int32_t n) {
    // RTPT takes three points at once, so up to two points past n are read and overwritten: n = 16
    // touches indices 0 to 17. Point n itself is covered because a power of two is not a multiple
    // of 3; n = 3 would miss it.
    for (int32_t done = 0; done < n; done += 3) {
        for (uint32_t k = 0; k < 3; k++) {
            const grid_point &p = row[done + (int32_t)k];
            Nubo_GteWriteData(GTE_VXY0 + 2 * k, (uint16_t)p.x | (uint32_t)(uint16_t)p.y << 16);
            Nubo_GteWriteData(GTE_VZ0 + 2 * k, (uint32_t)(int32_t)p.z);
        }
        Nubo_GteCommand(GTE_RTPT);
        for (uint32_t k = 0; k < 3; k++) {
            grid_point &p = row[done + (int32_t)k];
            Nubo_GteStoreData(GTE_SXY0 + k, Screen(p));
            p.z = (int16_t)Nubo_GteReadData(GTE_SZ1 + k);
        }
    }
}

void blend_grid_point(const grid_point *p, const grid_point *q, int32_t w, grid_point *out, int32_t colour) {
    Blend(*p, *q, w, *out, colour != 0);
}

int32_t grid_quad_off_screen(const grid_point *const points[4]) { return OffScreen(points) ? 1 : 0; }

void fill_grid_row(grid_point *row, int32_t n, int32_t step) { Fill(row, n, step, false); }
void fill_grid_row_gouraud(grid_point *row, int32_t n, int32_t step) { Fill(row, n, step, true); }

void subdivide_flat_quad(int32_t a, int32_t b, const CourseTexRecord *tex) { Grid(a, b, tex, false); }
void subdivide_gouraud_quad(int32_t a, int32_t b, const CourseTexRecord *tex) { Grid(a, b, tex, true); }

void subdivide_with_variants(course_grid_fn grid, int32_t a, int32_t b, const CourseTexRecord *tex) {
    CourseDrawState &s = State();
    uint32_t old_a = 0, old_b = 0;
    // An item already marked old skips the lookup, so its grid is drawn once.
    if ((s.tag_flags & GRID_TAG_OLD) == 0 &&
        interp_tag_changed(object_identity, (uint32_t)a, (uint32_t)b, &old_a, &old_b) == 1) {
        const int32_t kept = s.tag_flags;
        s.tag_flags = kept | GRID_TAG_OLD;
        grid((int32_t)old_a, (int32_t)old_b, tex);
        s.tag_flags = kept | GRID_TAG_NEW;
        grid(a, b, tex);
        // Restores the caller's flags, so neither mark carries over to later packets.
        s.tag_flags = kept;
        return;
    }
    grid(a, b, tex);
}

void subdivide_flat_quad_variants(int32_t a, int32_t b, const CourseTexRecord *tex) {
    // The grid's blends overwrite the far colour registers; reloading them afterwards gives later
    // depth-cued drawing its colour back.
    subdivide_with_variants(subdivide_flat_quad, a, b, tex);
    const int32_t *kept = State().kept_far_colour;
    FarColour(kept[0], kept[1], kept[2]);
}

} // extern "C"
