// The quad kinds of the course items: one flow for the twelve regular quad
// kinds (project and classify, choose the texture form, colour the quad
// raw, depth-cued towards the far colour or lit by the scene lights, then
// draw one polygon or a grid), and the billboards, which keep facing the
// camera's heading by turning their corners with the camera's tilt only.
#include <string.h>

#include "game/core/frame_loop.h"
#include "game/interp/interp_tags.h"
#include "game/race/camera.h"
#include "game/render3d/course_grid.h"
#include "game/render3d/course_item_draw.h"
#include "game/render3d/course_items.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"

namespace {

enum : uint32_t {
    GTE_VXY0 = 0, GTE_VZ0 = 1, GTE_RGBC = 6, GTE_OTZ = 7, GTE_IR0 = 8, GTE_IR1 = 9,
    GTE_SXY0 = 12, GTE_SXY2 = 14, GTE_RGB0 = 20, GTE_RGB2 = 22, GTE_MAC1 = 25,
    GTE_TRX = 5, GTE_RFC = 21, GTE_FLAG = 31,
    GTE_RTPT = 0x280030, GTE_RTPS = 0x180001, GTE_AVSZ4 = 0x168002E,
    GTE_DPCS = 0x780010, GTE_DPCT = 0xF8002A, GTE_NCS = 0xC8041E, GTE_NCT = 0xD80420, GTE_DCPL = 0x680029,
    GTE_MVMVA_LIGHT_BACK = 0x4A2012,   // light matrix x V0 + back colour, 12-bit shift
};

// Bit 31 of the GTE flag register sums up its error bits, such as a depth overflow or a saturated
// screen coordinate.
constexpr uint32_t kFlagError = 0x80000000u;
constexpr uint32_t kFlatLitCommand = 0x2C000000, kGouraudLitCommand = 0x3C000000;
constexpr int32_t kEdgeLitScale = 32;   // DCPL's IR: lit channel x 32, so edge x lit / 128

// Where a kind's colours come from.
enum ColourSource : uint8_t {
    RAW,        // as stored
    CUED,       // depth-cued towards the far colour
    LIT,        // four corner normals
    FACE_LIT,   // one face normal
};
// How a kind is projected (the three forms give the same results).
enum Projection : uint8_t { BY_BLOCK, BY_WORDS, BY_ARGS };

// DrawQuad reads its choices from this table, so a change to how a kind is coloured or projected
// starts here, with the rows kept in index order.
struct QuadKindRow {
    ColourSource colours;
    uint8_t gouraud;             // corner colours and gouraud polygons when near
    Projection projection;
};

// By kind (0 to 7, then 11 to 14 at 8 to 11).
constexpr QuadKindRow kQuadKinds[12] = {
    {RAW, 1, BY_BLOCK},  {RAW, 1, BY_BLOCK},  {RAW, 0, BY_BLOCK},      {RAW, 0, BY_BLOCK},
    {CUED, 1, BY_BLOCK}, {CUED, 1, BY_WORDS}, {CUED, 0, BY_WORDS},     {CUED, 0, BY_WORDS},
    {LIT, 1, BY_ARGS},   {LIT, 1, BY_ARGS},   {FACE_LIT, 0, BY_BLOCK}, {FACE_LIT, 0, BY_BLOCK},
};

// One quad item, read out of its record.
struct QuadItem {
    int32_t kind;
    // The pointers here lead into the item's record, so the record must stay in place until
    // DrawQuad returns. Fields a kind does not have stay zero or null.
    const CourseQuadCorners *corners;
    const CourseItemTex *tex;
    uint32_t flags, levels, edge;
    uint32_t far_colour;                 // gouraud kinds
    const uint32_t *colours;             // gouraud kinds: four; flat kinds: one
    const CourseQuadCorners *normals;    // kinds 11, 12
    CourseNormal face;                   // kinds 13, 14
    const uint32_t *window;              // window kinds, else null
};

CourseDrawState &State() { return course_draw_state; }

// Depths stay as unsigned 16-bit values so that two can be joined in one word without sign bits
// spilling over. LoadVector restores the sign: -5 is kept as 0xFFFB and loaded as -5.
void Unpack(const CourseQuadCorners *c, uint32_t xy[4], uint32_t z[4]) {
    const int16_t xs[4] = {c->x0, c->x1, c->x2, c->x3}, ys[4] = {c->y0, c->y1, c->y2, c->y3};
    const int16_t zs[4] = {c->z0, c->z1, c->z2, c->z3};
    for (int i = 0; i < 4; i++) {
        xy[i] = (uint16_t)xs[i] | (uint32_t)(uint16_t)ys[i] << 16;
        z[i] = (uint16_t)zs[i];
    }
}

void LoadVector(uint32_t slot, uint32_t xy, uint32_t z) {
    Nubo_GteWriteData(GTE_VXY0 + 2 * slot, xy);
    Nubo_GteWriteData(GTE_VZ0 + 2 * slot, (uint32_t)(int32_t)(int16_t)(z & 0xFFFF));
}

// Puts the three far-colour control registers back from the copy in the draw state, so that later
// cued items blend towards the kept colour.
void ReloadFarColour() {
    const int32_t *kept = State().kept_far_colour;
    for (uint32_t i = 0; i < 3; i++) Nubo_GteWriteControl(GTE_RFC + i, (uint32_t)kept[i]);
}

// DPCS blends by the factor in IR0, which the last perspective transform leaves there, so nothing
// may change IR0 between the projection and this call. The top byte passes through, so the result
// still carries the polygon command.
uint32_t Cue(uint32_t colour) {
    Nubo_GteWriteData(GTE_RGBC, colour);
    Nubo_GteCommand(GTE_DPCS);
    return Nubo_GteReadData(GTE_RGB2);
}

// The edge colour times the lit colour, channel by channel / 128.
void ModulateEdge(uint32_t lit) {
    CourseDrawState &s = State();
    Nubo_GteWriteData(GTE_RGBC, s.edge_colour);
    // A zero factor switches off the far-colour part of DCPL and leaves the plain product.
    Nubo_GteWriteData(GTE_IR0, 0);
    // An edge channel of 100 with a lit channel of 64 gives 100 * 64 / 128 = 50; a lit channel of
    // 128 leaves the edge as it was.
    for (uint32_t i = 0; i < 3; i++)
        Nubo_GteWriteData(GTE_IR1 + i, (uint32_t)(kEdgeLitScale * (int32_t)((lit >> (8 * i)) & 0xFF)));
    Nubo_GteCommand(GTE_DCPL);
    s.edge_colour = Nubo_GteReadData(GTE_RGB2);
}

// Projects and classifies the item, picks the full or half texture, works out the colours, then
// emits one flat polygon, one gouraud polygon or a grid. The steps share GTE registers as well as
// the draw state, so a GTE command put between them can spoil a colour.
void DrawQuad(const QuadItem &q) {
    CourseDrawState &s = State();
    // Kinds 11 to 14 move down to rows 8 to 11. Kinds 8 to 10 have no row of their own and must
    // not come here, since they would pick the rows of other kinds.
    const QuadKindRow &k = kQuadKinds[q.kind < 8 ? q.kind : q.kind - 3];
    uint32_t xy[4], z[4];
    Unpack(q.corners, xy, z);
    QuadClass c = {};
    int32_t drawn = 0;
    switch (k.projection) {
    case BY_BLOCK: {
        // This form takes its object-space corners from the draw state as well as from the block,
        // so they are written before the call.
        for (int i = 0; i < 4; i++) {
            grid_point &p = s.corners[i];
            p.x = (int16_t)(xy[i] & 0xFFFF);
            p.y = (int16_t)(xy[i] >> 16);
            p.z = (int16_t)z[i];
            p.u = p.v = 0;
        }
        // The face normal is passed for the face-lit kinds alone; the projection lights it and
        // leaves the colour in RGB2 for the colour step below.
        const CourseQuadBlock block = {{xy[0], xy[1], xy[2], xy[3]}, {z[0], z[1], z[2], z[3]}, q.flags, q.levels,
                                       q.edge, k.colours == FACE_LIT ? &q.face : nullptr};
        drawn = project_course_quad(&block, &c);
        break;
    }
    case BY_WORDS:
        // Classification runs only if the projection succeeded, so a refused quad leaves the class
        // at its zero start.
        drawn = project_quad_words(xy[0], z[0] | z[1] << 16, xy[1], xy[2], z[2] | z[3] << 16, xy[3], q.flags, q.edge) &&
                classify_projected_quad(q.flags, q.levels, &c);
        break;
    case BY_ARGS:
        drawn = project_course_quad_args(q.corners, q.flags, q.levels, q.edge, &c.far, &c.half, &c.level_a,
                                         &c.level_b, &c.subdivide);
        break;
    }
    // Lit kinds have no stored colours, so their corners start at 0 and are filled in the colour
    // step.
    if (k.gouraud)
        for (int i = 0; i < 4; i++) s.corners[i].colour = q.colours ? q.colours[i] : 0;
    else
        s.corners[0].colour = q.colours ? q.colours[0] : 0;
    if (!drawn) return;

    // The texture form.
    CourseTexRecord tex = {q.tex->tex0, q.tex->tex1, (uint16_t)(q.tex->tex2 & 0xFFFF), (uint16_t)(q.tex->tex2 >> 16)};
    uint32_t window = q.window ? *q.window : 0;
    // Record and window switch together, because the window must match the texture it is applied
    // to.
    if (c.half) {
        tex = half_texture_record(tex);
        window = half_texture_window(window);
    }

    // The colours: `flat` for a flat polygon, the corners' for gouraud ones.
    const bool near_gouraud = k.gouraud && !c.far;
    uint32_t flat = 0;
    switch (k.colours) {
    case RAW:
        flat = k.gouraud ? q.far_colour : q.colours[0];
        break;
    case CUED:
        if (!near_gouraud) {
            flat = Cue(k.gouraud ? q.far_colour : q.colours[0]);   // IR0 as the projection left it
        } else {
            // DPCT handles three colours, so the first corner goes through DPCS alone. Neither
            // command changes IR0, so the four corners share one depth factor. The other three are
            // loaded after the first, whose result would otherwise push into the same FIFO.
            s.corners[0].colour = Cue(q.colours[0]);
            for (uint32_t i = 0; i < 3; i++) Nubo_GteWriteData(GTE_RGB0 + i, q.colours[1 + i]);
            Nubo_GteCommand(GTE_DPCT);
            for (uint32_t i = 0; i < 3; i++) s.corners[1 + i].colour = Nubo_GteReadData(GTE_RGB0 + i);
        }
        break;
    case LIT: {
        const CourseQuadCorners &n = *q.normals;
        const uint32_t nxy[4] = {(uint16_t)n.x0 | (uint32_t)(uint16_t)n.y0 << 16,
                                 (uint16_t)n.x1 | (uint32_t)(uint16_t)n.y1 << 16,
                                 (uint16_t)n.x2 | (uint32_t)(uint16_t)n.y2 << 16,
                                 (uint16_t)n.x3 | (uint32_t)(uint16_t)n.y3 << 16};
        const uint32_t nz[4] = {(uint16_t)n.z0, (uint16_t)n.z1, (uint16_t)n.z2, (uint16_t)n.z3};
        for (int i = 0; i < 4; i++) s.normals[i] = CourseNormal{(int16_t)(nxy[i] & 0xFFFF), (int16_t)(nxy[i] >> 16),
                                                                (int32_t)(int16_t)nz[i]};
        // A far quad is lit by its first normal alone, and that colour serves the whole polygon.
        if (c.far) {
            LoadVector(0, nxy[0], nz[0]);
            // NCS does not multiply by this colour; just its top byte matters, which comes out on
            // top of the lit colour as the polygon command.
            Nubo_GteWriteData(GTE_RGBC, kFlatLitCommand);
            Nubo_GteCommand(GTE_NCS);
            flat = Nubo_GteReadData(GTE_RGB2);
        } else {
            for (uint32_t i = 0; i < 3; i++) LoadVector(i, nxy[i], nz[i]);
            Nubo_GteWriteData(GTE_RGBC, kGouraudLitCommand);
            Nubo_GteCommand(GTE_NCT);
            // The three results are read before the fourth corner is lit, because NCS pushes its
            // own result into the FIFO and would shift them.
            for (uint32_t i = 0; i < 3; i++) s.corners[i].colour = Nubo_GteReadData(GTE_RGB0 + i);
            LoadVector(0, nxy[3], nz[3]);
            Nubo_GteCommand(GTE_NCS);
            s.corners[3].colour = Nubo_GteReadData(GTE_RGB2);
        }
        break;
    }
    case FACE_LIT:
        // This works as long as no other GTE colour command runs between the projection and this
        // read.
        flat = Nubo_GteReadData(GTE_RGB2);   // the projection lit the face normal
        break;
    }

    // One flat polygon: every far item, and near flat ones not subdivided.
    if (c.far || (!k.gouraud && !c.subdivide)) {
        if (q.window) emit_tex_quad_tw(&tex, flat, window);
        else emit_tex_quad(&tex, flat);
        return;
    }
    // One gouraud polygon.
    if (!c.subdivide) {
        const uint32_t colours[4] = {s.corners[0].colour, s.corners[1].colour, s.corners[2].colour,
                                     s.corners[3].colour};
        // The window packets stand around the polygon in reverse, reset first, because an entry's
        // newest packet is drawn first.
        if (q.window) emit_window_reset();
        emit_gouraud_tex_quad(&tex, colours);
        if (q.window) emit_window_set((uint32_t)TEX_WINDOW_COMMAND, window);
        return;
    }
    // A grid.
    s.clut = (int16_t)(tex.tex0 >> 16);
    s.tpage = (uint16_t)(tex.tex1 >> 16);
    // A flat grid has one colour for the whole quad, handed over in corner 0 and already cued or
    // lit.
    if (!k.gouraud) s.corners[0].colour = flat;
    // Grids alone use the edge colour here, so it is modulated no earlier than this. The change
    // clears IR0, which does no harm to cued kinds because they never take these two lines.
    if (k.colours == LIT) ModulateEdge(s.corners[0].colour);
    if (k.colours == FACE_LIT) ModulateEdge(flat);
    if (q.window) emit_window_reset();
    if (k.gouraud) subdivide_with_variants(subdivide_gouraud_quad, c.level_a, c.level_b, &tex);
    else if (k.colours == CUED) subdivide_flat_quad_variants(c.level_a, c.level_b, &tex);
    else subdivide_with_variants(subdivide_flat_quad, c.level_a, c.level_b, &tex);
    // Done after the grid and not before, so the registers hold the kept colour whatever the cued
    // grid did with them.
    if (k.colours == CUED) ReloadFarColour();
    if (q.window) emit_window_set(window, 0);
}

// The windowed record is read through the plain type too, so the plain record must be the first
// part of the windowed one. The window is read only when the flag says it is there.
QuadItem Gouraud(int32_t kind, const void *record, bool window) {
    const CourseGouraudQuad *g = (const CourseGouraudQuad *)record;
    QuadItem q = {};
    q.kind = kind;
    q.corners = &g->corners;
    q.tex = &g->tex;
    q.flags = g->flags;
    q.levels = g->levels;
    q.edge = g->edge_colour;
    q.far_colour = g->far_colour;
    q.colours = g->colours;
    q.window = window ? &((const CourseGouraudQuadTw *)record)->window : nullptr;
    return q;
}

// The colour pointer leads to a single word, so code for flat kinds may read index 0 only. The far
// colour stays 0, as flat kinds have none.
QuadItem Flat(int32_t kind, const void *record, bool window) {
    const CourseFlatQuad *f = (const CourseFlatQuad *)record;
    QuadItem q = {};
    q.kind = kind;
    q.corners = &f->corners;
    q.tex = &f->tex;
    q.flags = f->flags;
    q.levels = f->levels;
    q.edge = f->edge_colour;
    q.colours = &f->colour;
    q.window = window ? &((const CourseFlatQuadTw *)record)->window : nullptr;
    return q;
}

// Leaves the colours null; DrawQuad takes the corner colours from the normals and the scene lights
// instead.
QuadItem Lit(const void *record, bool window) {
    const CourseLitQuad *l = (const CourseLitQuad *)record;
    QuadItem q = {};
    q.kind = window ? 12 : 11;
    q.corners = &l->corners;
    q.normals = &l->normals;
    q.tex = &l->tex;
    q.flags = l->flags;
    q.levels = l->levels;
    q.edge = l->edge_colour;
    q.window = window ? &((const CourseLitQuadTw *)record)->window : nullptr;
    return q;
}

// The normal is copied into the item itself, and DrawQuad passes its address on, which holds
// because the item lives through the whole call.
QuadItem FaceLit(const void *record, bool window) {
    const CourseFaceLitQuad *f = (const CourseFaceLitQuad *)record;
    QuadItem q = {};
    q.kind = window ? 14 : 13;
    q.corners = &f->corners;
    q.face = CourseNormal{f->normal_x, f->normal_y, f->normal_z};
    q.tex = &f->tex;
    q.flags = f->flags;
    q.levels = f->levels;
    q.edge = f->edge_colour;
    q.window = window ? &((const CourseFaceLitQuadTw *)record)->window : nullptr;
    return q;
}

// ---- billboards ---------------------------------------------------------------------------------------------------

void ControlWords(uint32_t first, const MATRIX &m, uint32_t count) {
    uint32_t words[8];
    static_assert(sizeof(MATRIX) == sizeof words, "a matrix is control registers 0-7");
    memcpy(words, &m, sizeof words);
    for (uint32_t i = 0; i < count; i++) Nubo_GteWriteControl(first + i, words[i]);
}

bool GteError() { return (Nubo_GteReadControl(GTE_FLAG) & kFlagError) != 0; }

// Moves the billboard's origin by the full camera rotation but its corners by the tilt alone, then
// draws one flat textured quad. It needs billboard_gte_enter to have loaded both matrices, and a
// GTE error at any stage drops the item.
void DrawBillboard(const CourseBillboard *b) {
    CourseDrawState &s = State();
    const view_record_t &view = *s.view;
    // The origin in view space (course units, then world units).
    LoadVector(0, (uint16_t)b->origin_x | (uint32_t)(uint16_t)b->origin_y << 16, (uint16_t)b->origin_z);
    // The light matrix and back colour registers hold the camera rotation and its translation at
    // this point, so this command transforms the origin without disturbing the tilt matrix.
    Nubo_GteCommand(GTE_MVMVA_LIGHT_BACK);
    if (GteError()) return;
    // The result, scaled by four, becomes the translation of the tilt matrix, so the corners below
    // turn about the billboard's origin. The multiplication is unsigned so that negative values
    // wrap without undefined behaviour.
    for (uint32_t i = 0; i < 3; i++) Nubo_GteWriteControl(GTE_TRX + i, Nubo_GteReadData(GTE_MAC1 + i) * 4u);

    uint32_t xy[4], z[4];
    Unpack(&b->corners, xy, z);
    for (uint32_t i = 0; i < 3; i++) LoadVector(i, xy[i], z[i]);
    Nubo_GteCommand(GTE_RTPT);
    Nubo_GteStoreData(GTE_SXY0, &s.corner_xy[0]);
    if (GteError()) return;
    Nubo_GteStoreData(GTE_SXY0 + 1, &s.corner_xy[1]);
    Nubo_GteStoreData(GTE_SXY2, &s.corner_xy[2]);
    LoadVector(0, xy[3], z[3]);
    Nubo_GteCommand(GTE_RTPS);
    // RTPS puts the new point in SXY2, where the third corner was, so that corner had to be stored
    // first.
    Nubo_GteStoreData(GTE_SXY2, &s.corner_xy[3]);
    if (GteError()) return;
    Nubo_GteCommand(GTE_AVSZ4);

    if (course_points_off_screen(s.corner_xy, 4)) return;
    const int32_t otz = (int32_t)(Nubo_GteReadData(GTE_OTZ) & 0xFFFF);
    // The mask keeps the shift within 0 to 31. An average depth of 1000 at detail level 2 gives
    // index 250.
    const int32_t index = otz >> (view.detail_level & 31);
    // Index 0 means too near or behind the viewer, and an index over the limit is too far; both
    // are dropped before any packet is built.
    if (index == 0 || index > ITEM_INDEX_LIMIT) return;
    // Uses the depth factor left by the fourth corner's RTPS, as AVSZ4 does not touch IR0.
    const uint32_t colour = Cue(b->colour);
    // The cast to a signed byte lets the bias be negative, so an item can be moved either way in
    // the ordering table.
    s.bias = (int8_t)(b->flags >> ITEM_BIAS_SHIFT);
    s.ot_entry = ot_entry(cur_ot, OT_ENTRIES, ITEM_BASE_ENTRY + s.bias + index);
    CourseTexRecord tex = {b->tex.tex0, b->tex.tex1, (uint16_t)(b->tex.tex2 & 0xFFFF), (uint16_t)(b->tex.tex2 >> 16)};
    // The distance test uses the full average depth, not the shifted index, so it does not depend
    // on the detail level.
    if ((b->flags & ITEM_HALF_TEXTURE) && otz >= view.depth_limit) tex = half_texture_record(tex);
    emit_tex_quad(&tex, colour);
}

} // namespace

extern "C" {

// The steps for regular quads fix the kind themselves and ignore the slot.
void draw_course_gouraud_quad_item(const void *record, int32_t) { DrawQuad(Gouraud(0, record, false)); }
void draw_course_gouraud_quad_tw_item(const void *record, int32_t) { DrawQuad(Gouraud(1, record, true)); }
void draw_course_flat_quad_item(const void *record, int32_t) { DrawQuad(Flat(2, record, false)); }
void draw_course_flat_quad_tw_item(const void *record, int32_t) { DrawQuad(Flat(3, record, true)); }
void draw_course_cued_gouraud_quad_item(const void *record, int32_t) { DrawQuad(Gouraud(4, record, false)); }
void draw_course_cued_gouraud_quad_tw_item(const void *record, int32_t) { DrawQuad(Gouraud(5, record, true)); }
void draw_course_cued_flat_quad_item(const void *record, int32_t) { DrawQuad(Flat(6, record, false)); }
void draw_course_cued_flat_quad_tw_item(const void *record, int32_t) { DrawQuad(Flat(7, record, true)); }
void draw_course_lit_quad_item(const void *record, int32_t) { DrawQuad(Lit(record, false)); }
void draw_course_lit_quad_tw_item(const void *record, int32_t) { DrawQuad(Lit(record, true)); }
void draw_course_face_lit_quad_item(const void *record, int32_t) { DrawQuad(FaceLit(record, false)); }
void draw_course_face_lit_quad_tw_item(const void *record, int32_t) { DrawQuad(FaceLit(record, true)); }

void draw_course_billboard_item(const void *record, int32_t) { DrawBillboard((const CourseBillboard *)record); }

// Saves control registers 0 to 15, then loads the tilt as rotation and the camera rotation in
// place of the light matrix and back colour. There is one save area, so a second call before
// billboard_gte_leave would overwrite the saved values.
void billboard_gte_enter(void) {
    CourseDrawState &s = course_draw_state;
    for (uint32_t i = 0; i < 8; i++) {
        s.saved_ctrl[0][i] = (int32_t)Nubo_GteReadControl(i);
        s.saved_ctrl[1][i] = (int32_t)Nubo_GteReadControl(8 + i);
    }
    // The translation is left out because DrawBillboard writes it for each item.
    ControlWords(0, camera_tilt, 5);
    ControlWords(8, camera_rotation, 8);
}

// Must follow the last billboard, since other kinds need the view matrix and the lit kinds the
// light matrix and back colour that were replaced.
void billboard_gte_leave(void) {
    const CourseDrawState &s = course_draw_state;
    for (uint32_t i = 0; i < 8; i++) {
        Nubo_GteWriteControl(i, (uint32_t)s.saved_ctrl[0][i]);
        Nubo_GteWriteControl(8 + i, (uint32_t)s.saved_ctrl[1][i]);
    }
}

} // extern "C"
