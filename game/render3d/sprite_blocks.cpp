// Billboards, animated blocks, sprites and light points of the object-model
// blocks (see the header). Packets take their room through the frame's
// primitive-area guard and their entries through the ordering-table clamp.
#include "game/render3d/sprite_blocks.h"

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/reloc.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/track_object_effects.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

using render3d::I16;
using render3d::LoadVertexAt;
using render3d::U16;
using render3d::U32;

// The word counts leave out the packet's link word: the first word written through Alloc's pointer
// is already the colour and command word. A flat textured quad fills w[0] to w[8], a flare
// triangle three colour and point pairs.
enum : uint32_t {
    GTE_SXY0 = 12, GTE_IR1 = 9, GTE_IR2 = 10, GTE_IR3 = 11, GTE_OTZ = 7, GTE_MAC0 = 24,
    GTE_C_RBK = 13,
    GTE_RTPS = 0x180001, GTE_RTPT = 0x280030, GTE_NCLIP = 0x1400006, GTE_AVSZ4 = 0x168002E,
    GTE_MVMVA_LIGHT_BACK = 0x4A2012,   // IR = light matrix x V0 + back colour
    FT4_WORDS = 9, FLARE_WORDS = 6,
    ADDITIVE_MODE = 0xE1000220,
};
// Added to an item's signed bias byte so that the ordering-table entry cannot fall below 0: depth
// 0 with bias -128 gives entry 0, and depth 447 with bias 127 gives 702.
enum { DEPTH_BIAS = 128, LIST_HEADER = 4 };

// The same level goes into all three colour bytes below the command byte: 128 gives 0x2C808080. A
// level above 255 would carry into the next byte.
constexpr uint32_t Grey(uint32_t g) { return 0x2C000000u + g * 0x10101u; }

// The mask keeps the level within the legal shift counts of a 32-bit value, as the callers shift
// depths by it.
int32_t Detail() { return view_record.detail_level & 31; }

// The block's vertex table and packet list when it holds `count` items of
// `bytes` after its header word inside the loaded file; null otherwise.
struct List {
    const uint8_t *vertices;
    // Bound for the corner indices; Holds compares against it before a vertex is read.
    uint32_t vertex_count;
    const uint8_t *items;
    uint32_t count;
};
// On failure *out stays unset, so callers must return at once. A null vertex table still passes
// here; Holds turns it away item by item.
bool Lookup(int32_t block, uint32_t bytes, List *out) {
    const ObjectModelBlocks &b = object_model_blocks;
    if (!b.entries || block < 0 || block >= b.count) return false;
    const ObjectModelBlock &e = b.entries[block];
    if (!e.packets || !b.end || e.packets >= b.end || (size_t)(b.end - e.packets) < LIST_HEADER) return false;
    const uint32_t count = U32(e.packets) >> 16;
    // The whole list must fit behind its header: 3 items of 32 bytes need 96 bytes there. The
    // product is taken in 64 bits so it cannot wrap.
    if ((uint64_t)count * bytes > (uint64_t)(b.end - e.packets - LIST_HEADER)) return false;
    *out = {e.vertices, e.vertex_count, e.packets + LIST_HEADER, count};
    return true;
}
// Must pass before any corner is loaded, because the projection code indexes the vertex table
// unchecked. An index equal to vertex_count is already outside.
bool Holds(const List &l, const uint8_t *item, int corners) {
    for (int k = 0; k < corners; k++)
        if (U16(item + 2 * k) >= l.vertex_count) return false;
    return l.vertices != nullptr;
}

// True when every point lies beyond one and the same screen border.
bool AllBeyond(const uint32_t *points, int n) {
    // The widescreen margin widens only the left and right borders; the vertical range stays 0 to
    // height - 1.
    const int32_t margin = widescreen_frame_state.side_margin, height = view_screen_height();
    int left = 0, right = 0, above = 0, below = 0;
    for (int i = 0; i < n; i++) {
        const int32_t x = (int16_t)(points[i] & 0xFFFF), y = (int16_t)(points[i] >> 16);
        left += x < -margin;
        right += x >= VIEW_SCREEN_WIDTH + margin;
        above += y < 0;
        below += y >= height;
    }
    // Each border needs all n points for itself. A quad with two corners off to the left and two
    // above is kept, since such a shape may still cross the screen.
    return left == n || right == n || above == n || below == n;
}

void Tag(const uint32_t *words, const uint8_t *item) {
    if (object_tag != 0) interp_tag_prim(words, (uint64_t)(uintptr_t)item, 0, 0);
}

// IR = light matrix x v + back colour for the i16 x, y, z at v.
void PlaceBy(const uint8_t *v, int32_t *ir) {
    // The light matrix and back colour registers must already hold a camera rotation and
    // translation. Using them for the centre leaves the ordinary rotation free for the corners
    // drawn around it.
    LoadVertexAt(0, v);
    Nubo_GteCommand(GTE_MVMVA_LIGHT_BACK);
    for (uint32_t k = 0; k < 3; k++) ir[k] = (int32_t)Nubo_GteReadData(GTE_IR1 + k);
}
// Only the translation registers are loaded from the matrix, so its zero rotation part does no
// harm to the rotation in force.
void LoadTranslation(const int32_t *t) {
    MATRIX m = {};
    m.t[0] = t[0];
    m.t[1] = t[1];
    m.t[2] = t[2];
    SetTransMatrix(&m);
}
void LoadBackColour(const MATRIX &m) {
    // Written to the registers directly because SetBackColor takes colour levels and scales them,
    // while these are camera-space offsets.
    for (uint32_t k = 0; k < 3; k++) Nubo_GteWriteControl(GTE_C_RBK + k, (uint32_t)m.t[k]);
}

// The flat textured quad of an item whose four screen points are in
// SXY0..2 (corners 0-2) and `fourth`, linked at `entry`.
void EmitQuad(const uint8_t *item, uint32_t colour, uint32_t points[4], int32_t entry) {
    if (AllBeyond(points, 4)) return;
    uint32_t *w = render3d::Alloc(entry, FT4_WORDS);
    if (!w) return;
    w[0] = colour;
    for (int k = 0; k < 4; k++) {
        w[1 + 2 * k] = points[k];
        // The precise coordinates belong to the address a point was stored at, so they have to be
        // carried over to the packet word as well.
        Nubo_PgxpCopy(&points[k], &w[1 + 2 * k], points[k]);
    }
    w[2] = U32(item + 12);
    w[4] = U32(item + 16);
    w[6] = U32(item + 20);
    // One item word holds both remaining texture coordinates: 0x30201000 gives 0x1000 for corner 2
    // and 0x3020 for corner 3. The GPU ignores the upper half of w[6].
    w[8] = U32(item + 20) >> 16;
    Tag(w, item);
}

// Projects an item's four corners: RTPT of 0-2, RTPS of 3.
void ProjectCorners(const List &l, const uint8_t *item, uint32_t points[4]) {
    for (uint32_t k = 0; k < 3; k++)
        LoadVertexAt(k, l.vertices + (size_t)U16(item + 2 * k) * render3d::kVectorRowBytes);
    Nubo_GteCommand(GTE_RTPT);
    // Read before the fourth corner is projected: RTPS pushes the screen FIFO along, which drops
    // corner 0 and leaves corner 3 in the last slot.
    for (uint32_t k = 0; k < 3; k++) Nubo_GteStoreData(GTE_SXY0 + k, &points[k]);
    LoadVertexAt(0, l.vertices + (size_t)U16(item + 6) * render3d::kVectorRowBytes);
    Nubo_GteCommand(GTE_RTPS);
    Nubo_GteStoreData(GTE_SXY0 + 2, &points[3]);
}

// Billboards and sprites: each item placed at its centre, its corners
// projected around it. Billboards drop a centre behind the camera, sprites
// one not in front of it.
template <typename Colour>
void DrawCentred(const List &l, bool sprite, Colour colour_of) {
    // With detail level 5 the shift is 7: a centre at z 6400 has depth 50, and a bias of -3 links
    // its quad at entry 50 - 3 + 128 = 175.
    const int32_t shift = (Detail() + 2) & 31;
    for (uint32_t i = 0; i < l.count; i++) {
        const uint8_t *item = l.items + (size_t)i * SPRITE_ITEM_BYTES;
        if (!Holds(l, item, 4)) continue;
        // The item stores z ahead of x and y, so the bytes are reordered into the x, y, z that
        // PlaceBy loads.
        const uint8_t centre[6] = {item[28], item[29], item[30], item[31], item[26], item[27]};
        int32_t ir[3];
        PlaceBy(centre, ir);
        if (sprite ? ir[2] <= 0 : ir[2] < 0) continue;
        const int32_t depth = ir[2] >> shift;
        if (depth > SPRITE_DEPTH_LIMIT) continue;
        // Corner vertices are offsets from the centre, so the placed centre becomes the
        // translation. This has to follow PlaceBy and precede ProjectCorners for every item.
        LoadTranslation(ir);
        uint32_t points[4];
        ProjectCorners(l, item, points);
        EmitQuad(item, colour_of((int8_t)item[24]), points, depth + (int8_t)item[25] + DEPTH_BIAS);
    }
}

} // namespace

extern "C" {

// The rise and fall peak at entry 8. Readers mask the index with 63, so the table must keep 64
// entries. Level 0 quads are still emitted; nothing skips them.
const uint32_t flash_colours[FLASH_ENTRIES] = {
    Grey(0),   Grey(24),  Grey(48),  Grey(71), Grey(90), Grey(106), Grey(118), Grey(125),
    Grey(128), Grey(125), Grey(118), Grey(106), Grey(90), Grey(71),  Grey(48),  Grey(24),
    // then 0 for the remaining 48
    Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0),
    Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0),
    Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0),
    Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0), Grey(0),
};

#define GREY_X10(g) Grey(g), Grey(g), Grey(g), Grey(g), Grey(g), Grey(g), Grey(g), Grey(g), Grey(g), Grey(g)
// 26 bright entries, 6 falling, 26 dim and 6 rising make 64, so the step from entry 63 (127) back
// to entry 0 (128) is smooth.
const uint32_t pulse_colours[PULSE_ENTRIES] = {
    GREY_X10(128), GREY_X10(128), Grey(128), Grey(128), Grey(128), Grey(128), Grey(128), Grey(128),   // 0-25
    Grey(127), Grey(124), Grey(114), Grey(99), Grey(79), Grey(56),                                    // 26-31
    GREY_X10(32), GREY_X10(32), Grey(32), Grey(32), Grey(32), Grey(32), Grey(32), Grey(32),            // 32-57
    Grey(56), Grey(79), Grey(99), Grey(114), Grey(124), Grey(127),                                    // 58-63
};
// Entry 0 must stay at full level, as draw_sprite_block uses it for sprites that are not animated.
const uint32_t blink_colours[BLINK_ENTRIES] = {
    GREY_X10(128),                                                   // 0-9
    Grey(127), Grey(124), Grey(114), Grey(99), Grey(79), Grey(56),   // 10-15
    GREY_X10(32),                                                    // 16-25
    Grey(56), Grey(79), Grey(99), Grey(114), Grey(124), Grey(127),   // 26-31
};
#undef GREY_X10

void draw_billboard_block(int32_t block) {
    List l;
    if (!Lookup(block, SPRITE_ITEM_BYTES, &l)) return;
    // The rotation is a plain scale by 4 (4096 is 1.0), so corners keep their screen alignment
    // whatever the camera does; the camera turns only the centres, through the light matrix.
    MATRIX four = {{{4 * 4096, 0, 0}, {0, 4 * 4096, 0}, {0, 0, 4 * 4096}}, {0, 0, 0}};
    SetRotMatrix(&four);
    SetLightMatrix(&camera_rotation);
    LoadBackColour(camera_rotation);
    const int32_t frame = ScreenFrame;
    // The phase delays the flash: frame 100 with phase 30 gives 70, masked to entry 6, level 118.
    // The unsigned mask also wraps negative differences.
    DrawCentred(l, false, [frame](int32_t phase) { return flash_colours[(uint32_t)(frame - phase) & 63]; });
}

// Loads no matrices itself: the rotation, light matrix and back colour that the caller left in the
// GTE place the centres and shape the corners.
void draw_sprite_block(int32_t block, int32_t animate) {
    List l;
    if (!Lookup(block, SPRITE_ITEM_BYTES, &l)) return;
    const int32_t frame = ScreenFrame;
    DrawCentred(l, true, [frame, animate](int32_t phase) {
        // Here the phase runs ahead: phase -24 at frame 20 gives -4, masked to entry 28, level 99.
        return animate ? blink_colours[(uint32_t)(phase + frame) & 31] : blink_colours[0];
    });
}

void draw_animated_block(int32_t block) {
    List l;
    if (!Lookup(block, ANIMATED_ITEM_BYTES, &l)) return;
    // These vertices are course positions, so the camera matrix supplies both rotation and
    // translation once for the whole list, with no centre per item.
    SetRotMatrix(&view_record.camera_matrix);
    SetTransMatrix(&view_record.camera_matrix);
    const bool mirrored = view_record.mirror_flag != 0;
    const int32_t shift = Detail();
    for (uint32_t i = 0; i < l.count; i++) {
        const uint8_t *item = l.items + (size_t)i * ANIMATED_ITEM_BYTES;
        if (!Holds(l, item, 4)) continue;
        for (uint32_t k = 0; k < 3; k++)
            LoadVertexAt(k, l.vertices + (size_t)U16(item + 2 * k) * render3d::kVectorRowBytes);
        Nubo_GteCommand(GTE_RTPT);
        // The winding test needs corners 0-2 in the screen FIFO, so it runs before RTPS shifts in
        // the fourth.
        Nubo_GteCommand(GTE_NCLIP);
        const int32_t area = (int32_t)Nubo_GteReadData(GTE_MAC0);
        // The mirror image reverses the winding.
        if (mirrored ? area >= 0 : area < 0) continue;
        uint32_t points[4];
        for (uint32_t k = 0; k < 3; k++) Nubo_GteStoreData(GTE_SXY0 + k, &points[k]);
        LoadVertexAt(0, l.vertices + (size_t)U16(item + 6) * render3d::kVectorRowBytes);
        Nubo_GteCommand(GTE_RTPS);
        Nubo_GteStoreData(GTE_SXY0 + 2, &points[3]);
        // Averages the four depths that RTPT and RTPS together left in the FIFO, hence its place
        // after both.
        Nubo_GteCommand(GTE_AVSZ4);
        const int32_t otz = (int32_t)Nubo_GteReadData(GTE_OTZ);
        const int32_t depth = otz >> shift;
        if (otz <= 0 || depth > SPRITE_DEPTH_LIMIT) continue;
        // Phase 10 at frame 20 selects entry 30, level 79.
        const uint32_t colour = pulse_colours[(uint32_t)((int8_t)item[24] + ScreenFrame) & 63];
        EmitQuad(item, colour, points, depth + (int8_t)item[25] + DEPTH_BIAS);
    }
}

void draw_light_points(int32_t light_block, int32_t flare_block) {
    List points, flare;
    if (!Lookup(light_block, LIGHT_POINT_BYTES, &points) || !Lookup(flare_block, FLARE_TRIANGLE_BYTES, &flare))
        return;
    // Checked once up front because draw_flare_model loads vertices without checks; a single bad
    // triangle therefore suppresses the flares of all points.
    for (uint32_t t = 0; t < flare.count; t++)
        if (!Holds(flare, flare.items + (size_t)t * FLARE_TRIANGLE_BYTES, 3)) return;
    ModelDrawState &s = model_draw_state;
    s.vertices = flare.vertices;
    // Steps back to the header word, since draw_flare_model reads the triangle count from it
    // again.
    s.item = flare.items - LIST_HEADER;

    // The flares face the camera and roll with it.
    MATRIX roll = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    RotMatrixZ(view_record.position.roll, &roll);
    SetRotMatrix(&roll);
    SetLightMatrix(&camera_rotation);
    LoadBackColour(camera_rotation);
    // The limit itself is excluded, unlike SPRITE_DEPTH_LIMIT: in the main view depth 297 is drawn
    // and 298 is not.
    const int32_t limit = view_record.mirror_flag != 0 ? LIGHT_POINT_MIRROR_LIMIT : LIGHT_POINT_LIMIT;
    const int32_t shift = Detail();
    for (uint32_t i = 0; i < points.count; i++) {
        const uint8_t *point = points.items + (size_t)i * LIGHT_POINT_BYTES;
        int32_t ir[3];
        PlaceBy(point, ir);
        if (ir[2] <= 0 || (ir[2] >> shift) >= limit) continue;
        LoadTranslation(ir);
        // Every point draws the same triangles, so Tag passes identical item addresses each time;
        // the point's own address is set here to tell the repeats apart, and cleared afterwards.
        object_instance = (uint64_t)(uintptr_t)point;
        draw_flare_model(nullptr, (ir[2] >> shift) + (int8_t)point[7] + DEPTH_BIAS, prim_cursor);
        object_instance = 0;
    }
}

// Relies on draw_light_points having set the vertex table, item pointer, rotation and translation.
// Both pointer parameters are ignored; room comes from Alloc and the result is prim_cursor.
uint8_t *draw_flare_model(void *, int32_t entry, uint8_t *) {
    const ModelDrawState &s = model_draw_state;
    if (!s.item || !s.vertices) return prim_cursor;
    const uint32_t count = U32(s.item) >> 16;
    const uint8_t *item = s.item + LIST_HEADER;
    for (uint32_t t = 0; t < count; t++, item += FLARE_TRIANGLE_BYTES) {
        for (uint32_t k = 0; k < 3; k++)
            LoadVertexAt(k, s.vertices + (size_t)U16(item + 2 * k) * render3d::kVectorRowBytes);
        Nubo_GteCommand(GTE_RTPT);
        uint32_t points[3];
        for (uint32_t k = 0; k < 3; k++) Nubo_GteStoreData(GTE_SXY0 + k, &points[k]);
        if (AllBeyond(points, 3)) continue;
        uint32_t *w = render3d::Alloc(entry, FLARE_WORDS);
        if (!w) return prim_cursor;
        for (uint32_t k = 0; k < 3; k++) {
            // Colours and points alternate in the packet. The points are stored again straight
            // from the GTE, whose FIFO still holds them as nothing was projected since RTPT.
            w[2 * k] = U32(item + 8 + 4 * k);
            Nubo_GteStoreData(GTE_SXY0 + k, &w[2 * k + 1]);
        }
        Tag(w, item);
    }
    // Allocated after the triangles because the latest packet linked into an entry is drawn first.
    // It is requested even when every triangle was off screen or the count is 0.
    if (uint32_t *w = render3d::Alloc(entry, 1)) w[0] = ADDITIVE_MODE;
    return prim_cursor;
}

} // extern "C"
