// Projection, classification and packets of the course items (see the
// header). Packets take their room through the frame's primitive-area guard
// at the pass's cursor and their entry through the ordering-table clamp, so
// a bias that would pass the table's last entry lands in it.
#include "game/render3d/course_item_draw.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/interp/interp_tags.h"
#include "game/widescreen.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

// Projects a course quad, decides whether and how finely it is drawn, and builds the packets for
// it and its edge lines. Project leaves screen points, flags and nearness in course_draw_state and
// the average depth in the GTE; Classify reads both, so it must follow before other GTE work
// replaces them. When Classify accepts a quad it sets the ordering-table entry that the emit
// functions link to. Packets come from the pass's own cursor, and a refused allocation simply
// drops the packet.
enum : uint32_t {
    GTE_VXY0 = 0, GTE_VZ0 = 1, GTE_RGBC = 6, GTE_OTZ = 7,
    GTE_SXY0 = 12, GTE_SXY2 = 14, GTE_SZ0 = 16, GTE_MAC0 = 24, GTE_FLAG = 31,
    GTE_RTPT = 0x280030, GTE_RTPS = 0x180001, GTE_NCLIP = 0x1400006, GTE_AVSZ4 = 0x168002E, GTE_NCS = 0xC8041E,
};

constexpr uint32_t kFlagError = 0x80000000u;
constexpr uint32_t kLitColourCommand = 0x2C000000;
// Each row descends, as the chain of comparisons in Classify needs. The second row is 100 lower
// throughout, so subdivision falls off closer to the camera.
constexpr int32_t kThresholds[2][4] = {{1008, 816, 608, 384}, {908, 716, 508, 284}};   // near-class flag clear, set
constexpr uint32_t kLine = 0x40000000, kPolyline3 = 0x48000000, kPolyline4 = 0x4C000000, kPolylineEnd = 0x55555555;
// Sizes in 32-bit words without the tag, except the last, which counts 64-bit items.
constexpr uint32_t kFlatTexQuadWords = 9, kGouraudTexQuadWords = 12, kFlatQuadWords = 5, kWindowItems = 2;

CourseDrawState &State() { return course_draw_state; }

int32_t SignedHalf(uint32_t w) { return (int16_t)(w & 0xFFFF); }

// Slots 0 to 2 are the GTE's three input vertices, two registers apart. z is sign-extended from
// its low half, so callers may pass it with either extension.
void LoadCorner(uint32_t slot, uint32_t xy, uint32_t z) {
    Nubo_GteWriteData(GTE_VXY0 + 2 * slot, xy);
    Nubo_GteWriteData(GTE_VZ0 + 2 * slot, (uint32_t)(int32_t)(int16_t)(z & 0xFFFF));
}

// Reads the depths of all four corners, which are in SZ0 to SZ3 once RTPT and then RTPS have run.
// A depth equal to the limit counts as near.
bool AllNear() {
    for (uint32_t i = 0; i < 4; i++)
        if ((Nubo_GteReadData(GTE_SZ0 + i) & 0xFFFF) > ITEM_NEAR_DEPTH) return false;
    return true;
}

bool AnyNear() {
    for (uint32_t i = 0; i < 4; i++)
        if ((Nubo_GteReadData(GTE_SZ0 + i) & 0xFFFF) <= ITEM_NEAR_DEPTH) return true;
    return false;
}

// Stores the model-space corners for a later grid. Texture coordinates are zeroed here and filled
// by begin_grid; the colour is left as it was.
void WriteCorners(const uint32_t xy[4], const uint32_t z[4]) {
    for (int i = 0; i < 4; i++) {
        grid_point &p = State().corners[i];
        p.x = (int16_t)(xy[i] & 0xFFFF);
        p.y = (int16_t)(xy[i] >> 16);
        p.z = (int16_t)(z[i] & 0xFFFF);
        p.u = 0;
        p.v = 0;
    }
}

void Unpack(const CourseQuadCorners *c, uint32_t xy[4], uint32_t z[4]) {
    const int16_t xs[4] = {c->x0, c->x1, c->x2, c->x3}, ys[4] = {c->y0, c->y1, c->y2, c->y3};
    const int16_t zs[4] = {c->z0, c->z1, c->z2, c->z3};
    for (int i = 0; i < 4; i++) {
        xy[i] = (uint16_t)xs[i] | (uint32_t)(uint16_t)ys[i] << 16;
        z[i] = (uint16_t)zs[i];
    }
}

// Steps 1 to 4: projection, flags, depth and facing.
int32_t Project(const uint32_t xy[4], const uint32_t z[4], uint32_t flags, uint32_t edge) {
    CourseDrawState &s = State();
    for (uint32_t i = 0; i < 3; i++) LoadCorner(i, xy[i], z[i]);
    Nubo_GteCommand(GTE_RTPT);
    s.bias = (int32_t)((flags >> 8) & 0xFF);
    for (uint32_t i = 0; i < 3; i++) Nubo_GteStoreData(GTE_SXY0 + i, &s.corner_xy[i]);
    // Each GTE command rewrites FLAG, so it has to be read before NCLIP.
    const uint32_t flag1 = Nubo_GteReadControl(GTE_FLAG);
    // Corners 0, 1, 2 are measured now because the RTPS below pushes corner 0 out of the
    // screen-point queue.
    Nubo_GteCommand(GTE_NCLIP);
    const int32_t area1 = (int32_t)Nubo_GteReadData(GTE_MAC0);
    LoadCorner(0, xy[3], z[3]);
    Nubo_GteCommand(GTE_RTPS);
    Nubo_GteStoreData(GTE_SXY2, &s.corner_xy[3]);
    const uint32_t flag2 = Nubo_GteReadControl(GTE_FLAG);
    Nubo_GteCommand(GTE_NCLIP);   // corners 1, 2, 3
    const int32_t area2 = (int32_t)Nubo_GteReadData(GTE_MAC0);
    // Bit 0 records a GTE error in either projection, bit 1 the top bit of the edge word.
    s.proj_flags = (int32_t)((edge >> 31) << 1 | ((flag1 | flag2) & kFlagError) >> 31);
    s.edge_colour = edge;
    // Averages the four depths into OTZ, where Classify picks it up.
    Nubo_GteCommand(GTE_AVSZ4);

    const bool mirror = s.view->mirror_flag > 0;
    // The second triangle winds the other way, so its visible sign is negative; one visible
    // triangle is enough. Unmirrored areas of -50 and 30 face away, and a mirrored view turns both
    // tests round so that the same quad faces.
    const bool faces = (area1 > 0) != mirror || (area2 < 0) != mirror;
    if (object_tag == 0) return faces ? 1 : 0;
    // A tagged item with any corner near the camera is kept even when it faces away, and marked
    // so.
    if (AnyNear()) {
        s.near = 1;
        if (!faces) s.tag_flags |= ITEM_TAG_BACK_FACING;
        return 1;
    }
    s.near = 0;
    return faces ? 1 : 0;
}

// Steps 5 to 12: screen test, far, lighting, index, near plane, depth class
// (by the thresholds given, or the view's), levels and entry.
int32_t Classify(uint32_t flags, uint32_t levels, const CourseNormal *normal, const int32_t *thresholds,
                 QuadClass *out) {
    CourseDrawState &s = State();
    const view_record_t &view = *s.view;
    // Computed early but acted on last, so that `out` holds the levels even for a quad that lies
    // off screen.
    const bool off = course_points_off_screen(s.corner_xy, 4) != 0;

    const int32_t otz = (int32_t)(Nubo_GteReadData(GTE_OTZ) & 0xFFFF);
    // A depth equal to the limit is not yet far.
    const int32_t far = view.depth_limit < otz ? 1 : 0;
    out->far = far;
    if (normal != nullptr) {
        // The vertex registers are free again after projection. NCS leaves the lit colour in the
        // GTE colour queue for the caller, with the command byte taken from RGBC.
        Nubo_GteWriteData(GTE_VXY0, (uint16_t)normal->x | (uint32_t)(uint16_t)normal->y << 16);
        Nubo_GteWriteData(GTE_VZ0, (uint32_t)normal->z);
        Nubo_GteWriteData(GTE_RGBC, kLitColourCommand);
        Nubo_GteCommand(GTE_NCS);
    }
    const int32_t index = otz >> (view.detail_level & 31);
    out->index = index;
    // Too deep for the table: `out` has just its far flag and index by now, and the other fields
    // keep what the caller put there.
    if (index > ITEM_INDEX_LIMIT) return 0;
    // With every corner at or inside the near depth an untagged quad is dropped, while a tagged
    // one goes on with a mark.
    if (index == 0 && AllNear()) {
        if (object_tag == 0) return 0;
        s.tag_flags = ITEM_TAG_NEAR_PLANE;
    }
    const int32_t *th = thresholds != nullptr ? thresholds : kThresholds[view.depth_word != 0 ? 1 : 0];
    // Deeper quads get a higher class, which is taken off both levels. At otz = 750 the class is 2
    // with the first thresholds and 3 with the second, so a level of 3 becomes 1 or 0.
    const int32_t depth_class = otz >= th[0] ? 4 : otz >= th[1] ? 3 : otz >= th[2] ? 2 : otz >= th[3] ? 1 : 0;
    out->half = (flags & ITEM_HALF_TEXTURE) && far ? 1 : 0;
    // Far quads are not subdivided, so halved textures and subdivision exclude each other.
    if (far) {
        out->subdivide = out->level_a = out->level_b = 0;
    } else {
        const int32_t a = (int32_t)(levels & ITEM_LEVEL_MASK) - depth_class;
        const int32_t b = (int32_t)((levels >> ITEM_LEVEL_B_SHIFT) & ITEM_LEVEL_MASK) - depth_class;
        out->level_a = a > 0 ? a : 0;
        out->level_b = b > 0 ? b : 0;
        out->subdivide = out->level_a > 0 || out->level_b > 0 ? 1 : 0;
    }
    if (off) return 0;
    // Reached by accepted quads alone; after a rejection ot_entry still holds an earlier item's
    // entry, so a caller must not emit then.
    s.ot_entry = ot_entry(cur_ot, OT_ENTRIES, ITEM_BASE_ENTRY + s.bias + index);
    return 1;
}

// Room for `bytes` at the pass's cursor.
void *Room(size_t bytes) {
    // prim_alloc works on the global cursor, so the pass's cursor is swapped in for the call,
    // saved back advanced, and the global one restored for other users.
    CourseDrawState &s = State();
    uint8_t *const kept = prim_cursor;
    prim_cursor = s.cursor;
    void *at = prim_alloc(bytes);
    s.cursor = prim_cursor;
    prim_cursor = kept;
    return at;
}

// Inserts at the head of the entry's chain, so within one entry the packet linked last is drawn
// first. Callers that need a drawing order must link in reverse.
P_TAG *Linked(void *at, P_TAG *entry, uint64_t count) {
    P_TAG *tag = (P_TAG *)at;
    tag->count = count;
    tag->next = entry->next;
    entry->next = (uint64_t)(uintptr_t)tag;
    return tag;
}

uint32_t *PacketAt(P_TAG *entry, uint32_t words) {
    void *at = Room(sizeof(P_TAG) + 4u * words);
    return at ? (uint32_t *)(Linked(at, entry, words) + 1) : nullptr;
}

// A crack line's points: by value, so they carry no precise value.
void LinePoint(uint32_t *dst, uint32_t value) {
    uint32_t held = value;
    *dst = value;
    Nubo_PgxpCopy(&held, dst, value);
}

void TagLine(uint32_t *w) {
    CourseDrawState &s = State();
    if (object_tag == 0) return;
    // Numbers the lines under the current part, so several lines of one part stay distinct.
    // Refused lines return earlier and use up no number.
    const int32_t k = s.line_count++;
    const uint64_t identity = ((uint64_t)s.part << 32) ^ object_identity;
    const uint32_t part = ((uint32_t)k & 0xFFFF) | (((uint32_t)s.proj_flags << 16) & 0xFF0000) | 0x80000000u;
    interp_tag_prim(w, identity, part, s.tag_flags);
}

void Line(P_TAG *entry, uint32_t command, const uint32_t *points, uint32_t n) {
    const bool poly = n > 2;
    // A line of more than two points is a GPU polyline, which needs one extra word to end it.
    uint32_t *w = PacketAt(entry, 1 + n + (poly ? 1 : 0));
    if (w == nullptr) return;
    // The edge word's top byte, whose bit 31 serves as a flag in Project, is masked off to make
    // room for the command.
    w[0] = (State().edge_colour & 0xFFFFFF) | command;
    for (uint32_t i = 0; i < n; i++) LinePoint(&w[1 + i], points[i]);
    if (poly) w[1 + n] = kPolylineEnd;
    TagLine(w);
}

uint32_t ScreenWord(const grid_point &p) {
    uint32_t w;
    memcpy(&w, &p, 4);
    return w;
}

} // namespace

extern "C" {

// Returns before touching `out` when the quad faces away. Unlike the two forms below, it does not
// store the corners, so a grid needs them set separately.
int32_t project_course_quad(const CourseQuadBlock *quad, QuadClass *out) {
    if (!Project(quad->xy, quad->z, quad->flags, quad->edge_word)) return 0;
    return Classify(quad->flags, quad->levels, quad->normal, nullptr, out);
}

int32_t project_course_quad_args(const CourseQuadCorners *corners, uint32_t flags, uint32_t levels,
                                 uint32_t edge_word, int32_t *far, int32_t *half, int32_t *level_a, int32_t *level_b,
                                 int32_t *subdivide) {
    uint32_t xy[4], z[4];
    Unpack(corners, xy, z);
    WriteCorners(xy, z);
    // Starts at zero so that all five results are defined even when projection or classification
    // stops early.
    QuadClass c = {};
    const int32_t drawn = Project(xy, z, flags, edge_word) ? Classify(flags, levels, nullptr, nullptr, &c) : 0;
    *far = c.far;
    *half = c.half;
    *level_a = c.level_a;
    *level_b = c.level_b;
    *subdivide = c.subdivide;
    return drawn;
}

int32_t project_quad_words(uint32_t xy0, uint32_t z01, uint32_t xy1, uint32_t xy2, uint32_t z23, uint32_t xy3,
                           uint32_t flags, uint32_t edge_word) {
    const uint32_t xy[4] = {xy0, xy1, xy2, xy3};
    // Each z word carries two depths, the lower-numbered corner in the low half.
    const uint32_t z[4] = {z01 & 0xFFFF, z01 >> 16, z23 & 0xFFFF, z23 >> 16};
    WriteCorners(xy, z);
    return Project(xy, z, flags, edge_word);
}

int32_t classify_projected_quad(uint32_t flags, uint32_t levels, QuadClass *out) {
    return Classify(flags, levels, nullptr, nullptr, out);
}

int32_t classify_night_quad(uint32_t flags, uint32_t levels, QuadClass *out) {
    // Passes the first threshold row explicitly, so the view's depth_word has no influence on
    // night quads.
    return Classify(flags, levels, nullptr, kThresholds[0], out);
}

// Works on packed screen words, x in the low half and y in the high half, both signed. With n = 0
// all counts equal n and the result is 1.
int32_t course_points_off_screen(const uint32_t *xy, int32_t n) {
    const view_record_t &view = *State().view;
    const int32_t t = object_tag != 0 ? ITEM_TAG_MARGIN : 0, side = widescreen_frame_state.side_margin;
    const ViewRect &r = view.viewport;
    int right = 0, left = 0, below = 0, above = 0;
    for (int32_t i = 0; i < n; i++) {
        const int32_t x = SignedHalf(xy[i]), y = SignedHalf(xy[i] >> 16);
        right += x > r.right + side + t;
        left += x < r.left - side - t;
        below += y > r.bottom + t;
        above += y < r.top - t;
    }
    return right == n || left == n || below == n || above == n ? 1 : 0;
}

CourseTexRecord half_texture_record(CourseTexRecord tex) {
    // One shift halves both bytes; the mask drops the bit that v pushes into u. For u = 0x41 and v
    // = 0x23, 0x2341 becomes 0x11A0 and then 0x1120, that is u = 0x20 and v = 0x11.
    auto half = [](uint32_t pair) { return (pair >> 1) & 0x7F7F; };
    // The upper half of the word is not a coordinate and passes through unchanged.
    tex.tex0 = (tex.tex0 & 0xFFFF0000u) | half(tex.tex0 & 0xFFFF);
    tex.tex1 = (tex.tex1 & 0xFFFF0000u) | half(tex.tex1 & 0xFFFF);
    tex.uv2 = (uint16_t)half(tex.uv2);
    tex.uv3 = (uint16_t)half(tex.uv3);
    return tex;
}

// Halves four 5-bit fields at once. The mask clears bits 4, 9, 14 and 19, where the shift leaves
// the neighbour's lowest bit: fields 2 and 1 (0x22) become 0x11, then 0x01.
uint32_t half_texture_window(uint32_t window) { return ((window >> 1) & 0x7BDEF) | (uint32_t)TEX_WINDOW_COMMAND; }

uint32_t *course_item_packet(uint32_t words) { return PacketAt(State().ot_entry, words); }

// `src` must be the place the GTE stored the point to, not a copy of its value, since the precise
// position is looked up by address.
void course_item_xy(uint32_t *dst, uint32_t *src) {
    *dst = *src;
    Nubo_PgxpCopy(src, dst, *src);
}

void course_item_tag(uint32_t *w, int32_t flags) {
    if (object_tag != 0) interp_tag_prim(w, object_identity, State().part, flags);
}

void emit_tex_quad(const CourseTexRecord *tex, uint32_t colour) {
    CourseDrawState &s = State();
    uint32_t *w = course_item_packet(kFlatTexQuadWords);
    if (w == nullptr) return;
    // The colour word also carries the GPU command in its top byte, so the caller chooses the
    // packet type's variant through it.
    w[0] = colour;
    course_item_xy(&w[1], &s.corner_xy[0]);
    w[2] = tex->tex0;
    course_item_xy(&w[3], &s.corner_xy[1]);
    w[4] = tex->tex1;
    course_item_xy(&w[5], &s.corner_xy[2]);
    memcpy(&w[6], &tex->uv2, 2);   // the GPU reads bits 0-15 only
    course_item_xy(&w[7], &s.corner_xy[3]);
    memcpy(&w[8], &tex->uv3, 2);
    course_item_tag(w, s.tag_flags);
}

void emit_gouraud_tex_quad(const CourseTexRecord *tex, const uint32_t colours[4]) {
    CourseDrawState &s = State();
    uint32_t *w = course_item_packet(kGouraudTexQuadWords);
    if (w == nullptr) return;
    w[0] = colours[0];
    course_item_xy(&w[1], &s.corner_xy[0]);
    w[2] = tex->tex0;
    w[3] = colours[1];
    course_item_xy(&w[4], &s.corner_xy[1]);
    w[5] = tex->tex1;
    w[6] = colours[2];
    course_item_xy(&w[7], &s.corner_xy[2]);
    w[8] = tex->uv2;
    w[9] = colours[3];
    course_item_xy(&w[10], &s.corner_xy[3]);
    w[11] = tex->uv3;
    course_item_tag(w, s.tag_flags);
}

void emit_black_quad(void) {
    CourseDrawState &s = State();
    uint32_t *w = course_item_packet(kFlatQuadWords);
    if (w == nullptr) return;
    w[0] = ITEM_BLACK_QUAD;
    for (int i = 0; i < 4; i++) course_item_xy(&w[1 + i], &s.corner_xy[i]);
    course_item_tag(w, s.tag_flags);
}

void emit_window_reset(void) { emit_window_set((uint32_t)TEX_WINDOW_COMMAND, 0); }

void emit_window_set(uint32_t first, uint32_t second) {
    void *at = Room(sizeof(P_TAG) + 8u * kWindowItems);
    if (at == nullptr) return;
    // The tag is followed by 64-bit items here, and the count given to Linked is in those items.
    uint64_t *items = (uint64_t *)(Linked(at, State().ot_entry, kWindowItems) + 1);
    items[0] = first;
    items[1] = second;
}

void emit_tex_quad_tw(const CourseTexRecord *tex, uint32_t colour, uint32_t window) {
    // Linked in reverse of drawing order: the GPU meets the window setting first, then the quad,
    // then the reset, so the window does not reach packets behind it in the chain.
    emit_window_reset();
    emit_tex_quad(tex, colour);
    emit_window_set((uint32_t)TEX_WINDOW_COMMAND, window);
}

void emit_edge_line(uint32_t a, uint32_t b) {
    const uint32_t p[2] = {a, b};
    Line(State().ot_entry, kLine, p, 2);
}

void emit_edge_polyline3(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t p[3] = {a, b, c};
    Line(State().ot_entry, kPolyline3, p, 3);
}

void emit_edge_polyline4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t p[4] = {a, b, c, d};
    // Turns the current entry back into an index to move the line deeper, and clamps again because
    // the sum may pass the table's end.
    const int32_t entry = (int32_t)(State().ot_entry - cur_ot) + ITEM_POLYLINE4_DEEPER;
    Line(ot_entry(cur_ot, OT_ENTRIES, entry), kPolyline4, p, 4);
}

// Covers the row from point n down to 0 in pieces of three segments that share their end points.
// For n = 16 the pieces start at 16, 13, 10, 7 and 4, leaving a single line from 1 to 0; n = 8
// leaves two segments. The row must already be projected.
void emit_row_edges(const grid_point *row, int32_t n) {
    int32_t k = n;
    while (k > 2) {
        emit_edge_polyline4(ScreenWord(row[k]), ScreenWord(row[k - 1]), ScreenWord(row[k - 2]),
                            ScreenWord(row[k - 3]));
        k -= 3;
    }
    if (k == 2) emit_edge_polyline3(ScreenWord(row[2]), ScreenWord(row[1]), ScreenWord(row[0]));
    else if (k == 1) emit_edge_line(ScreenWord(row[1]), ScreenWord(row[0]));
}

} // extern "C"
