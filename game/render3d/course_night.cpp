// The night course's quads and the headlight (see the header). Every packet
// takes its room through the primitive-area guard; a grid stops building
// once the guard refuses.
#include "game/render3d/course_night.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/course_grid.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"

namespace {

// GTE data registers and command words. The SXY and SZ registers are FIFOs: RTPT pushes three
// points and RTPS one, so after both SZ0 to SZ3 hold corners 0 to 3, while SXY0 to SXY2 hold
// corners 1 to 3.
enum : uint32_t {
    GTE_VXY0 = 0, GTE_VZ0 = 1, GTE_OTZ = 7, GTE_SXY0 = 12, GTE_SXY2 = 14, GTE_SZ0 = 16, GTE_SZ1 = 17,
    GTE_MAC0 = 24,
    GTE_RTPT = 0x280030, GTE_RTPS = 0x180001, GTE_NCLIP = 0x1400006, GTE_AVSZ4 = 0x168002E,
};

constexpr int32_t kOne = 4096;
// Packet sizes without the tag: a flat quad is one colour word and four points, a gouraud textured
// one is four groups of colour, point and texture word.
constexpr uint32_t kFlatQuadWords = 5, kGouraudTexQuadWords = 12;
constexpr uint32_t kHeadlightCommand = 0x3C000000;
constexpr int32_t kBrightEdge = 120;          // |y - 240| below this: no fall-off across
constexpr int32_t kCentreMargin = 20;         // |x - 160| within this: full light across

// Cleared at the start of each grid by subdivide_night_quad, set by SubQuad, and read by the
// grid's loops to stop early.
struct NightState {
    bool full;                                // the primitive area refused a packet: the grid stops
};
NightState g_night;

CourseDrawState &State() { return course_draw_state; }

int32_t SignedHalf(uint32_t w) { return (int16_t)(w & 0xFFFF); }

void LoadMatrix(const MATRIX &m) {
    uint32_t words[8];
    static_assert(sizeof(MATRIX) == sizeof words, "a matrix is control registers 0-7");
    memcpy(words, &m, sizeof words);
    for (uint32_t i = 0; i < 8; i++) Nubo_GteWriteControl(i, words[i]);
}

void LoadCamera() { LoadMatrix(State().view->camera_matrix); }

// Both halves are cast to 16 bits unsigned before packing, or the sign bits of a negative x would
// spill into y. The z has a register of its own and is sign-extended.
void LoadPoint(uint32_t slot, const grid_point &p) {
    Nubo_GteWriteData(GTE_VXY0 + 2 * slot, (uint16_t)p.x | (uint32_t)(uint16_t)p.y << 16);
    Nubo_GteWriteData(GTE_VZ0 + 2 * slot, (uint32_t)(int32_t)p.z);
}

uint32_t *Screen(grid_point &p) { return (uint32_t *)(void *)&p; }
uint32_t Uv(const grid_point &p) { return (uint32_t)p.u | (uint32_t)p.v << 8; }

// NCLIP of (0, 0), (f, c) and a third point: a two-dimensional cross product.
int32_t Cross(int32_t f, int32_t c, int32_t x, int32_t y) {
    // With the first point at the origin NCLIP gives f * y - c * x. The call overwrites SXY0 to
    // SXY2, so projected points must be read out before it.
    Nubo_GteWriteData(GTE_SXY0, 0);
    Nubo_GteWriteData(GTE_SXY0 + 1, (uint16_t)f | (uint32_t)(uint16_t)c << 16);
    Nubo_GteWriteData(GTE_SXY2, (uint16_t)x | (uint32_t)(uint16_t)y << 16);
    Nubo_GteCommand(GTE_NCLIP);
    return (int32_t)Nubo_GteReadData(GTE_MAC0);
}

// Draws one cell from two neighbouring points of the previous row and two of the current one, in
// the GPU's zigzag corner order. A cell off the screen takes no packet room.
void SubQuad(grid_point &p0, grid_point &c0, grid_point &p1, grid_point &c1) {
    CourseDrawState &s = State();
    const grid_point *const pts[4] = {&p0, &c0, &p1, &c1};
    if (grid_quad_off_screen(pts)) return;
    s.sub_tag_flags = s.tag_flags;
    const bool lit = (s.proj_flags & PROJ_HEADLIGHT) != 0;
    uint32_t *w = course_item_packet(lit ? kGouraudTexQuadWords : kFlatQuadWords);
    if (w == nullptr) {
        g_night.full = true;
        return;
    }
    // The first colour word also carries the polygon command, which headlight_colour puts in its
    // top byte. The clut travels with the first texture coordinate and the page with the second.
    if (lit) {
        const uint32_t clut = (uint32_t)(uint16_t)s.clut << 16, tpage = (uint32_t)s.tpage << 16;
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
        w[0] = ITEM_BLACK_QUAD;
        course_item_xy(&w[1], Screen(p0));
        course_item_xy(&w[2], Screen(c0));
        course_item_xy(&w[3], Screen(p1));
        course_item_xy(&w[4], Screen(c1));
    }
    course_item_tag(w, s.sub_tag_flags);
}

// A grid under the variant rule, in its texture window for kind 3.
void Grid(int32_t a, int32_t b, const CourseTexRecord *tex, const uint32_t *window) {
    // Packets linked into one ordering-table entry are drawn newest first, so the reset is emitted
    // before the grid and the window after it; the GPU then meets them as window, grid, reset.
    if (window) emit_window_reset();
    subdivide_with_variants(subdivide_night_quad, a, b, tex);
    if (window) emit_window_set(*window, 0);
}

struct NightItem {
    const CourseFlatQuad *q;
    const uint32_t *window;                   // kind 3's, else null
    int32_t slot;                             // the section's entry in the visible list
};

// Projects and classifies the quad in the camera's view first, then projects it again through the
// headlight to choose between black and lit, and between one polygon and a grid. The later steps
// rely on the corners and flags that the first projection leaves in the shared state.
void DrawNightQuad(const NightItem &item) {
    CourseDrawState &s = State();
    const CourseFlatQuad &q = *item.q;
    const CourseQuadCorners &k = q.corners;
    const uint32_t xy[4] = {(uint16_t)k.x0 | (uint32_t)(uint16_t)k.y0 << 16, (uint16_t)k.x1 | (uint32_t)(uint16_t)k.y1 << 16,
                            (uint16_t)k.x2 | (uint32_t)(uint16_t)k.y2 << 16, (uint16_t)k.x3 | (uint32_t)(uint16_t)k.y3 << 16};
    if (!project_quad_words(xy[0], (uint16_t)k.z0 | (uint32_t)(uint16_t)k.z1 << 16, xy[1], xy[2],
                            (uint16_t)k.z2 | (uint32_t)(uint16_t)k.z3 << 16, xy[3], q.flags, q.edge_colour))
        return;
    QuadClass c = {};
    if (!classify_night_quad(q.flags, q.levels, &c)) return;   // dropped, off screen included
    const CourseTexRecord tex = {q.tex.tex0, q.tex.tex1, (uint16_t)(q.tex.tex2 & 0xFFFF), (uint16_t)(q.tex.tex2 >> 16)};
    s.clut = (int16_t)(tex.tex0 >> 16);
    s.tpage = (uint16_t)(tex.tex1 >> 16);
    int32_t a = c.level_a, b = c.level_b;

    // The range test comes before the shift, because shifting by a negative or too large amount is
    // undefined. Slot 5, for example, is lit when bit 5 of the mask is set.
    const bool lit_section = item.slot >= 0 && item.slot < HEADLIGHT_SECTION_BITS &&
                             ((headlight_sections >> item.slot) & 1) != 0;
    if (!lit_section) {
        if (c.subdivide) Grid(a, b, &tex, item.window);
        else emit_black_quad();
        return;
    }

    // The quad through the projector.
    LoadMatrix(headlight_matrix);
    for (uint32_t i = 0; i < 3; i++) LoadPoint(i, s.corners[i]);
    Nubo_GteCommand(GTE_RTPT);
    uint32_t hxy[4];
    for (uint32_t i = 0; i < 3; i++) Nubo_GteStoreData(GTE_SXY0 + i, &hxy[i]);
    // This takes corners 0, 1 and 2. The RTPS below pushes corner 3 and drops corner 0, so the
    // three screen points have to be stored before it.
    Nubo_GteCommand(GTE_NCLIP);
    const int32_t e = (int32_t)Nubo_GteReadData(GTE_MAC0);
    LoadPoint(0, s.corners[3]);
    Nubo_GteCommand(GTE_RTPS);
    Nubo_GteStoreData(GTE_SXY2, &hxy[3]);
    Nubo_GteCommand(GTE_NCLIP);   // corners 1, 2, 3
    const int32_t w = (int32_t)Nubo_GteReadData(GTE_MAC0);
    Nubo_GteCommand(GTE_AVSZ4);
    const int32_t otz = (int32_t)(Nubo_GteReadData(GTE_OTZ) & 0xFFFF);
    int32_t hz[4];
    for (uint32_t i = 0; i < 4; i++) hz[i] = (int32_t)(Nubo_GteReadData(GTE_SZ0 + i) & 0xFFFF);
    // The camera matrix goes back before any drawing, since the grids project their rows with it.
    // No return may be added between loading the projector and this line.
    LoadCamera();

    // Out of the light: black, as a grid for near quads the projector sees.
    auto black = [&]() {
        if (!c.far && otz != 0) Grid(a, b, &tex, item.window);
        else emit_black_quad();
    };
    // The two triangles of a zigzag quad wind in opposite directions, so facing away means a
    // negative first product and a positive second. A quad with just one such triangle is kept.
    const bool away = e < 0 && w > 0;
    // A far quad skips the average-depth test and is judged by its corner depths alone.
    if (away || (!c.far && otz >= HEADLIGHT_FAR)) return black();
    bool ahead = false, beyond_lamp = false;
    for (int i = 0; i < 4; i++) {
        ahead = ahead || SignedHalf(hxy[i]) >= 0;
        beyond_lamp = beyond_lamp || hz[i] > HEADLIGHT_LAMP_DISTANCE;
    }
    // Corners 0 and 1 form one edge, 2 and 3 the other. Depths 100, 200, 250, 280 are black
    // because none passes 287; 9000, 9700, 9900, 9900 can be lit through the first edge, and 9700,
    // 9800, 9500, 9900 through the second.
    const bool front_in = hz[0] < HEADLIGHT_FAR || hz[1] < HEADLIGHT_FAR;
    const bool back_in = hz[2] < HEADLIGHT_FAR || hz[3] < HEADLIGHT_FAR;
    if (!ahead || !((front_in && beyond_lamp) || (!front_in && back_in))) return black();

    uint32_t colours[4];
    bool dark = true;
    for (int i = 0; i < 4; i++) {
        colours[i] = headlight_colour(hxy[i], hz[i]);
        s.corners[i].colour = colours[i];
        dark = dark && (colours[i] & 0xFFFFFF) == 0;
    }
    // The headlight flag is not yet set here, so this grid comes out black. Nearer than the lamp
    // distance, a quad with four dark corners still goes on as a lit grid, whose inner points get
    // colours of their own.
    if (!c.far && dark && otz > HEADLIGHT_LAMP_DISTANCE) return Grid(a, b, &tex, item.window);
    // From here on fill_night_row colours its points and SubQuad builds gouraud packets, so the
    // flag must be set before Grid is called.
    s.proj_flags |= PROJ_HEADLIGHT;
    // Light is worked out per grid point, so a finer grid follows its shape better: level 0
    // becomes 2, 1 becomes 3, and 2 or more becomes 4.
    a = a + 2 < HEADLIGHT_LEVEL_MAX ? a + 2 : HEADLIGHT_LEVEL_MAX;
    b = b + 2 < HEADLIGHT_LEVEL_MAX ? b + 2 : HEADLIGHT_LEVEL_MAX;
    if (!c.far) return Grid(a, b, &tex, item.window);
    if (item.window) emit_window_reset();
    emit_gouraud_tex_quad(&tex, colours);
    if (item.window) emit_window_set((uint32_t)TEX_WINDOW_COMMAND, *item.window);
}

} // namespace

extern "C" {

// Turns sideways offset, height offset and depth into three darkness values, keeps the largest and
// inverts it. For x 260, y 240, depth 1600: h is 80, d is 140, 2h is 160, so v goes 160, 95, 190
// and blue is 143.
uint32_t headlight_colour(uint32_t sxy, int32_t sz) {
    const int32_t x = SignedHalf(sxy), y = SignedHalf(sxy >> 16);
    const int32_t f = x >= HEADLIGHT_CENTRE_X ? x - HEADLIGHT_CENTRE_X : HEADLIGHT_CENTRE_X - x;
    int32_t c = y >= HEADLIGHT_CENTRE_Y ? y - HEADLIGHT_CENTRE_Y : HEADLIGHT_CENTRE_Y - y;
    // The distance from the centre, estimated by the side of two lines the
    // point (f, c) lies on.
    if (c >= kBrightEdge) {
        // True when f is at least 0.6 of c; the last case below is f under a sixth of c. For f 0
        // and c 120 the estimate is 127, for f 60 it is 148, and for f 100 it is 186.
        if (Cross(f, c, 120, 200) >= 0) {
            const int32_t g = 2 * f + c;
            c = (g >> 1) + (g >> 4) + (g >> 6) + (g >> 8);
        } else if (Cross(f, c, 40, 240) < 0) {
            c = c + (c >> 4) + (c >> 8);
        } else {
            const int32_t g = 2 * c + f;
            c = (g >> 1) - (g >> 7);
        }
    } else {
        c = 0;
    }
    const int32_t h = f > kCentreMargin ? f - kCentreMargin : 0;
    const int32_t d = (h + (sz >> 3)) >> 1;
    int32_t v = 2 * h;
    if (d > v) v = d;
    if (c > v) v = c;
    v = 255 - (v < 255 ? v : 255);
    // Doubling after the inversion keeps full light up to a darkness of 127. On the centre line
    // that means full light below depth 2048 and none from 4080 on.
    v = 2 * v < 255 ? 2 * v : 255;
    return kHeadlightCommand | (uint32_t)(v - (v >> 2)) << 16 | (uint32_t)v << 8 | (uint32_t)v;
}

// The caller must have set row[0] and row[n]; the points between are blended from them. With n 4
// and step 1024, point 1 takes weight 3072 of row[0].
void fill_night_row(grid_point *row, int32_t n, int32_t step) {
    CourseDrawState &s = State();
    for (int32_t i = 1; i < n; i++) blend_grid_point(&row[0], &row[n], kOne - i * step, &row[i], 0);
    if (s.proj_flags & PROJ_HEADLIGHT) {
        LoadMatrix(headlight_matrix);
        // Points go through in threes, so the last pass can run past point n: n 4 handles points 0
        // to 5. A row therefore needs room beyond its n + 1 points.
        for (int32_t done = 0; done < n; done += 3) {
            for (uint32_t k = 0; k < 3; k++) LoadPoint(k, row[done + (int32_t)k]);
            Nubo_GteCommand(GTE_RTPT);
            uint32_t hxy[3];
            int32_t hz[3];
            for (uint32_t k = 0; k < 3; k++) {
                hxy[k] = Nubo_GteReadData(GTE_SXY0 + k);
                hz[k] = (int32_t)(Nubo_GteReadData(GTE_SZ1 + k) & 0xFFFF);
            }
            // Kept apart from the loop that reads the registers, because headlight_colour can
            // overwrite the SXY registers through Cross.
            for (uint32_t k = 0; k < 3; k++) row[done + (int32_t)k].colour = headlight_colour(hxy[k], hz[k]);
        }
        LoadCamera();
    }
    project_grid_row(row, n);
}

// Walks the quad in strips from the edge of corners 0 and 2 to the edge of corners 1 and 3,
// holding just two rows of points at a time.
void subdivide_night_quad(int32_t a_level, int32_t b_level, const CourseTexRecord *tex) {
    CourseDrawState &s = State();
    const GridShape shape = begin_grid(a_level, b_level, tex);
    const int32_t a = shape.a, n = shape.n, step = shape.step;
    const uint32_t e = shape.levels;
    g_night.full = false;
    const grid_point *c = s.corners;

    grid_point *prev = s.rows[0], *cur = s.rows[1];
    prev[0] = c[0];
    prev[n] = c[2];
    fill_night_row(prev, n, step);
    const int32_t m = kOne >> a;
    // The weight of the starting edge falls by m per strip. For level 2, m is 1024 and w runs
    // 3072, 2048, 1024, 0; the strip with w 0 lies on the far edge and ends the loop.
    for (int32_t t = kOne;;) {
        const int32_t w = t - m;
        blend_grid_point(&c[0], &c[1], w, &cur[0], 0);
        blend_grid_point(&c[2], &c[3], w, &cur[n], 0);
        fill_night_row(cur, n, step);
        for (int32_t i = 0; i < n && !g_night.full; i++) {
            s.line_count = 0;
            // Gives the cell a number of its own from the levels, the row weight from bit 8 up and
            // the column. Weight 3072 and column 2 add 0xC0003 to the level bits.
            s.part = (e | (((uint32_t)w << 8) & 0x1FFF00) | (uint32_t)i) + 1;
            SubQuad(prev[i], cur[i], prev[i + 1], cur[i + 1]);
        }
        if (m == t || g_night.full) break;
        t = w;
        // The finished row becomes the start of the next strip, so shared points are not computed
        // twice; the older row is overwritten.
        grid_point *const swap = prev;
        prev = cur;
        cur = swap;
    }
}

void draw_course_night_quad_item(const void *record, int32_t slot) {
    DrawNightQuad(NightItem{(const CourseFlatQuad *)record, nullptr, slot});
}

void draw_course_night_quad_tw_item(const void *record, int32_t slot) {
    const CourseFlatQuadTw *q = (const CourseFlatQuadTw *)record;
    DrawNightQuad(NightItem{&q->item, &q->window, slot});
}

} // extern "C"
