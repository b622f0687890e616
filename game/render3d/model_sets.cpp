// Model sets and the set-model walker (see the header). Blocks are checked
// once, when they are installed into their slot (validate_model_set, called
// by reloc_block), so the walker reads only inside them. Every packet takes
// its room through the frame's primitive-area guard and its entry through
// the ordering-table clamp.
#include "game/render3d/model_sets.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "game/core/frame_loop.h"
#include "game/core/reloc.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/draw_words.h"
#include "game/widescreen.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

using render3d::Link;
using render3d::LoadVector;
using render3d::U16;
using render3d::U32;

// The index checks at the end divide the table space by MODEL_VERTEX_BYTES, while the walk loads
// rows through the shared LoadVector. The two sizes must agree, or an index that passed the check
// could name a row outside the block.
static_assert(MODEL_VERTEX_BYTES == render3d::kVectorRowBytes, "model rows are the shared vector rows");

// The small values are GTE data register numbers, the large ones whole command words. SXY and RGB
// are queues of three: a command for one vertex or colour pushes its result into the last place
// (SXY2, RGB2), while a triple command fills all three.
enum : uint32_t {
    GTE_RGBC = 6, GTE_OTZ = 7,
    GTE_SXY0 = 12, GTE_SXY2 = 14, GTE_RGB0 = 20, GTE_RGB2 = 22, GTE_MAC0 = 24,
    GTE_RTPS = 0x180001, GTE_RTPT = 0x280030, GTE_NCLIP = 0x1400006, GTE_AVSZ4 = 0x168002E,
    GTE_DPCS = 0x780010, GTE_DPCT = 0xF8002A,
    GTE_NCDS = 0xE80413, GTE_NCDT = 0xF80416, GTE_NCCS = 0x108041B, GTE_NCCT = 0x118043F,
    GTE_NCS = 0xC8041E, GTE_NCT = 0xD80420,
    GTE_SQR = 0xA80428, GTE_CC = 0x138041C,
};
// Light matrix times vector 0, 1 or 2, no translation, results clamped at 0.
constexpr uint32_t kLightTimesVector[3] = {0x4A6412, 0x4AE412, 0x4B6412};

// The list of model offsets follows the header directly, so model i's offset lies at byte 12 + 4 *
// i; model 2's is at 20.
enum : size_t {
    SET_HEADER_BYTES = 12,         // count, vertex table offset, normal table offset
    ITEM_NORMALS = 8,              // the lit rows' four normal indices
};

constexpr int32_t kDepthMax = MODEL_DEPTH_LAST;

// NCLIP leaves a signed area here. The facing tests go by its sign, so the register must be read
// as signed.
int32_t Mac0() { return (int32_t)Nubo_GteReadData(GTE_MAC0); }

// The packet's tag and GP0 words; linked at entry + the item's bias byte.
uint32_t *Packet(uint8_t *cursor, const uint8_t *item, size_t bias_byte, int32_t entry, uint32_t words) {
    // The bias byte is signed, so an item can move itself either way among its neighbours: 0xFE
    // with entry 300 links at 298.
    return Link(cursor, entry + (int8_t)item[bias_byte], words);
}

// Screen point i into packet word `word`, with its precise value.
void PutPoint(uint32_t *w, int word, const uint32_t *points, int i) {
    // Pass the array that the GTE store wrote and not a plain copy of it: the precise value
    // travels by address, from the source word to the packet word.
    w[word] = points[i];
    Nubo_PgxpCopy((uint32_t *)&points[i], &w[word], points[i]);
}

// words[i] is the packet word that takes corner i, so one loop serves all four layouts. With
// kGt4Points corner 2 lands in word 7.
void PutPoints(uint32_t *w, const int (&words)[4], const uint32_t *points) {
    for (int i = 0; i < 4; i++) PutPoint(w, words[i], points, i);
}

// The depth-cued first word of rows 0 and 1: the colour towards the far
// colour by the cue of the last projection (vertex d's).
uint32_t CuedColour(uint32_t colour) {
    // DPCS takes its cue from IR0, which the RTPS of vertex d left there; NCLIP and AVSZ4 do not
    // touch it. The top byte of the colour, the GP0 command, passes through unchanged, so the
    // result can be stored as the packet's first word.
    Nubo_GteWriteData(GTE_RGBC, colour);
    Nubo_GteCommand(GTE_DPCS);
    return Nubo_GteReadData(GTE_RGB2);
}

// The four colours of a lit quad (rows 2, 3, 6 and 7) from its normals.
void LightQuad(int row, const uint8_t *item, uint32_t colour, uint32_t out[4]) {
    const ModelDrawState &s = model_draw_state;
    const uint8_t *n = item + ITEM_NORMALS;
    // The GTE has three vector registers, so corners a, b and c are lit together and d alone
    // afterwards through vector 0. This overwrites the vertices loaded by the walk, which is fine
    // because the projection is finished by now.
    for (uint32_t i = 0; i < 3; i++) LoadVector(i, s.normals, U16(n + 2 * i));
    Nubo_GteWriteData(GTE_RGBC, colour);
    const bool cued = row == 2 || row == 3;
    if (s.glossy) {
        // Intensities to the fourth power before the colour matrix: the
        // highlights of the car bodies.
        for (uint32_t i = 0; i < 3; i++) {
            Nubo_GteCommand(kLightTimesVector[i]);
            // Each SQR squares the intensities in 4.12 fixed point: one half (2048) becomes 1024
            // and then 256, a sixteenth, while full light (4096) stays 4096. Only normals that
            // nearly face a light keep their brightness.
            Nubo_GteCommand(GTE_SQR);
            Nubo_GteCommand(GTE_SQR);
            // CC applies the colour matrix, the back colour and RGBC, then pushes one colour.
            // After three rounds the queue holds corners a, b and c in order.
            Nubo_GteCommand(GTE_CC);
        }
        // DPCT cues the whole queue in one command and leaves the three colours in the same order.
        if (cued) Nubo_GteCommand(GTE_DPCT);
        for (uint32_t i = 0; i < 3; i++) out[i] = Nubo_GteReadData(GTE_RGB0 + i);
        LoadVector(0, s.normals, U16(n + 6));
        Nubo_GteCommand(kLightTimesVector[0]);
        Nubo_GteCommand(GTE_SQR);
        Nubo_GteCommand(GTE_SQR);
        Nubo_GteCommand(GTE_CC);
        // The queue now holds b, c and d. DPCT cues b and c a second time, but those were read out
        // above, and only the last place, d, is taken.
        if (cued) Nubo_GteCommand(GTE_DPCT);
        out[3] = Nubo_GteReadData(GTE_RGB2);
        return;
    }
    // Rows 2 and 3 blend the lit colour towards the far colour, row 6 multiplies the light by the
    // item's colour, and row 7 takes the light itself as the colour without multiplying by RGBC.
    const uint32_t triple = cued ? GTE_NCDT : row == 6 ? GTE_NCCT : GTE_NCT;
    const uint32_t single = cued ? GTE_NCDS : row == 6 ? GTE_NCCS : GTE_NCS;
    Nubo_GteCommand(triple);
    for (uint32_t i = 0; i < 3; i++) out[i] = Nubo_GteReadData(GTE_RGB0 + i);
    LoadVector(0, s.normals, U16(n + 6));
    Nubo_GteCommand(single);
    out[3] = Nubo_GteReadData(GTE_RGB2);
    // Word 0 of the packet carries the GP0 command in its top byte, here 0x3C, the opaque gouraud
    // textured quad. Only the low 24 bits come from the light.
    if (row == 7) out[0] = (out[0] & 0x00FFFFFF) | (uint32_t)0x3C << 24;
}

// ---- the eight row handlers ----------------------------------------------------------------------

constexpr int kF4Points[4] = {1, 2, 3, 4};
// Word indices count from the word after the tag. A textured flat corner takes two words (xy, uv)
// after the single colour, hence 1, 3, 5, 7.
constexpr int kFt4Points[4] = {1, 3, 5, 7};
constexpr int kG4Points[4] = {1, 3, 5, 7};
// Each corner has three words (colour, xy, uv), so the points stand three words apart.
constexpr int kGt4Points[4] = {1, 4, 7, 10};

// POLY_F4: colour, xy0..xy3. Items of 16 bytes: colour at +8, bias at +13.
uint8_t *QuadF4(uint8_t *cursor, const uint8_t *item, const uint32_t *points, int32_t entry, bool cued) {
    // The word count given to Packet must equal the row's entry in model_packet_words, because
    // Walk reserves the room by that table.
    uint32_t *w = Packet(cursor, item, 13, entry, 5);
    w[0] = cued ? CuedColour(U32(item + 8)) : U32(item + 8);
    PutPoints(w, kF4Points, points);
    return cursor + 40;
}

// POLY_FT4: colour, xy0, uv0|clut, xy1, uv1|page, xy2, uv2, xy3, uv3. Items
// of 24 bytes: +8 CLUT/UV 0, +12 page/UV 1, +16 UV 2, +18 UV 3, bias +21.
uint8_t *QuadFt4(view_record_t *view, uint8_t *cursor, const uint8_t *item, const uint32_t *points, int32_t entry,
                 bool cued) {
    uint32_t *w = Packet(cursor, item, 21, entry, 9);
    if (cued) {
        // The template's top byte supplies the GP0 command of the cued packet, since nothing else
        // writes it here.
        w[0] = CuedColour(model_draw_state.colour_ft4);
        w[2] = U32(item + 8);
    } else {
        // Only the command byte: the colour bytes are not used by a raw
        // texture and stay as they were.
        ((uint8_t *)w)[3] = MODEL_RAW_FT4_COMMAND;
        // The offset is added to the whole word: its low half moves the UV, its high half the
        // CLUT. Only the plain rows 5 and 7 apply it; the cued rows use the item's word as it is.
        w[2] = U32(item + 8) + (uint32_t)view->texture_offset;
    }
    w[4] = U32(item + 12);
    w[6] = U16(item + 16);
    w[8] = U16(item + 18);
    PutPoints(w, kFt4Points, points);
    // Walk ignores the returned cursor and takes the room of each packet from prim_alloc.
    return cursor + 56;
}

// POLY_G4: colour and xy of each corner. Items of 24 bytes: normals +8..+15,
// colour +16, bias +21.
uint8_t *QuadG4(int row, uint8_t *cursor, const uint8_t *item, const uint32_t *points, int32_t entry) {
    uint32_t c[4];
    // The top byte of the item's colour is the GP0 command. The GTE copies it into each of the
    // four results, but the GPU uses it only in word 0.
    LightQuad(row, item, U32(item + 16), c);
    uint32_t *w = Packet(cursor, item, 21, entry, 8);
    for (int i = 0; i < 4; i++) w[2 * i] = c[i];
    PutPoints(w, kG4Points, points);
    return cursor + 48;
}

// POLY_GT4: colour, xy, uv of each corner (CLUT with uv0, page with uv1).
// Items of 32 bytes: normals +8..+15, +16 CLUT/UV 0, +20 page/UV 1, +24 UV 2,
// +26 UV 3, bias +29.
uint8_t *QuadGt4(view_record_t *view, int row, uint8_t *cursor, const uint8_t *item, const uint32_t *points,
                 int32_t entry) {
    uint32_t c[4];
    const bool plain = row == 7;
    // Row 7 is lit against a fixed colour, row 3 against the template that Draw copied for this
    // draw. For row 3 the template's top byte is what becomes the packet's command.
    LightQuad(row, item, plain ? (uint32_t)MODEL_COLOUR_LIT_GT4 : model_draw_state.colour_gt4, c);
    uint32_t *w = Packet(cursor, item, 29, entry, 12);
    for (int i = 0; i < 4; i++) w[3 * i] = c[i];
    w[2] = U32(item + 16) + (plain ? (uint32_t)view->texture_offset : 0);
    w[5] = U32(item + 20);
    w[8] = U16(item + 24);
    w[11] = U16(item + 26);
    PutPoints(w, kGt4Points, points);
    return cursor + 64;
}

// This and the seven handlers after it give the shared builders the ModelRowHandler signature and
// fix the cue flag or the row number. The row passed on must match the handler's place in
// prim_handler_pairs, because LightQuad chooses its commands by it.
uint8_t *set_quad_f4_cued(view_record_t *, uint8_t *cursor, const uint8_t *item, const uint32_t points[4],
                          int32_t entry) {
    return QuadF4(cursor, item, points, entry, true);
}
uint8_t *set_quad_ft4_cued(view_record_t *view, uint8_t *cursor, const uint8_t *item, const uint32_t points[4],
                           int32_t entry) {
    return QuadFt4(view, cursor, item, points, entry, true);
}
uint8_t *set_quad_g4_cued(view_record_t *, uint8_t *cursor, const uint8_t *item, const uint32_t points[4],
                          int32_t entry) {
    return QuadG4(2, cursor, item, points, entry);
}
uint8_t *set_quad_gt4_cued(view_record_t *view, uint8_t *cursor, const uint8_t *item, const uint32_t points[4],
                           int32_t entry) {
    return QuadGt4(view, 3, cursor, item, points, entry);
}
uint8_t *set_quad_f4(view_record_t *, uint8_t *cursor, const uint8_t *item, const uint32_t points[4], int32_t entry) {
    return QuadF4(cursor, item, points, entry, false);
}
uint8_t *set_quad_ft4_raw(view_record_t *view, uint8_t *cursor, const uint8_t *item, const uint32_t points[4],
                          int32_t entry) {
    return QuadFt4(view, cursor, item, points, entry, false);
}
uint8_t *set_quad_g4(view_record_t *, uint8_t *cursor, const uint8_t *item, const uint32_t points[4], int32_t entry) {
    return QuadG4(6, cursor, item, points, entry);
}
uint8_t *set_quad_gt4(view_record_t *view, uint8_t *cursor, const uint8_t *item, const uint32_t points[4],
                      int32_t entry) {
    return QuadGt4(view, 7, cursor, item, points, entry);
}

// ---- the walk -------------------------------------------------------------------------------------

enum Facing { FACING_FIRST, FACING_HALVES };

// True only when all four corners lie beyond the same edge. A quad with corners past different
// edges may still cross the view and is kept. The tests are strict: with right 320 and no margin,
// corners at 321, 330, 340 and 350 drop the quad, but moving one of them to 320 keeps it.
bool AllBeyond(const uint32_t *points, const ViewRect &r, int32_t across, int32_t down) {
    int left = 0, right = 0, above = 0, below = 0;
    for (int i = 0; i < 4; i++) {
        // A screen point packs signed halves, x low and y high; without the int16_t casts -10
        // would read as 65526 and count as far right.
        const int32_t x = (int16_t)(points[i] & 0xFFFF), y = (int16_t)(points[i] >> 16);
        right += x > r.right + across;
        left += x < r.left - across;
        below += y > r.bottom + down;
        above += y < r.top - down;
    }
    return left == 4 || right == 4 || above == 4 || below == 4;
}

// Both members outlive the calls that fill them: points must stay addressable for the precise
// values, and why is the text that validate_model_set returns.
struct WalkState {
    uint32_t points[4];            // the screen points as the GTE stored them
    char why[200];                 // the last damaged field
};
WalkState g_walk;

// Projects, culls, sorts and builds the quads of one model. The block must have passed
// validate_model_set, since nothing here checks offsets or indices, and the caller's transform and
// lights must be in the GTE already. The order of GTE commands matters throughout, because each
// step reads what the one before left in the registers.
void Walk(view_record_t *view, int32_t model, uint32_t row_offset, Facing facing) {
    ModelDrawState &s = model_draw_state;
    // An empty slot leaves models null. The negative test comes first because the cast would turn
    // -1 into a huge count.
    if (!s.models || model < 0 || (uint64_t)model >= s.count) return;
    const uint8_t *p = s.models[model];
    const bool mirrored = view->mirror_flag != 0;
    // While objects are tagged, quads a little outside the view are kept too, so both the
    // horizontal and the vertical limits widen.
    const int32_t tag_margin = object_tag != 0 ? MODEL_TAG_MARGIN : 0;
    const int32_t across = widescreen_frame_state.side_margin + tag_margin;
    // The mask keeps the shift count within 0..31, where a shift of a 32-bit value is defined.
    const int32_t shift = view->detail_level & 31;
    uint32_t *const pts = g_walk.points;

    // The end test uses the raw header, before the row offset is added; with offset 4 a sum would
    // not be 0 at the end mark.
    for (uint32_t header = U32(p); header != 0; header = U32(p)) {
        const uint32_t sum = header + row_offset;
        // A header of 0x00030001 with offset 4 gives 0x00030005: row 5, three items. With offset 0
        // the same packet uses row 1.
        const uint32_t row = sum & 7, items = sum >> 16;
        const PrimHandlerPair &pair = prim_handler_pairs[row];
        const size_t packet_bytes = sizeof(P_TAG) + 4u * model_packet_words[row];
        p += 4;
        // The item pointer moves in the loop header, so each continue below still steps to the
        // next item.
        for (uint32_t i = 0; i < items; i++, p += pair.item_bytes) {
            s.item = p;
            const uint32_t a = U16(p), b = U16(p + 2), c = U16(p + 4), d = U16(p + 6);
            LoadVector(0, s.vertices, a);
            LoadVector(1, s.vertices, b);
            LoadVector(2, s.vertices, c);
            Nubo_GteCommand(GTE_RTPT);
            Nubo_GteCommand(GTE_NCLIP);
            // Read the area now: the RTPS for vertex d overwrites MAC0.
            const int32_t first = Mac0();
            // Store a, b and c before the fourth projection, which pushes a out of the screen
            // queue.
            for (uint32_t k = 0; k < 3; k++) Nubo_GteStoreData(GTE_SXY0 + k, &pts[k]);
            // A mirrored picture reverses the winding of every triangle, so the sign that means
            // facing the camera is reversed with it.
            bool faces = mirrored ? first < 0 : first > 0;
            // Rejecting here saves the projection of the fourth vertex.
            if (facing == FACING_FIRST && !faces) continue;
            LoadVector(0, s.vertices, d);
            Nubo_GteCommand(GTE_RTPS);
            if (facing == FACING_HALVES) {
                // After RTPS the screen queue holds b, c and d. In strip order the second triangle
                // winds the other way round, so the signs for it are the opposite of those for the
                // first.
                Nubo_GteCommand(GTE_NCLIP);   // triangle b, c, d
                const int32_t second = Mac0();
                faces = mirrored ? first < 0 || second > 0 : first > 0 || second < 0;
                if (!faces) continue;
            }
            Nubo_GteStoreData(GTE_SXY2, &pts[3]);
            // Averages the four depths that RTPT (a, b, c) and RTPS (d) queued, so it has to
            // follow both.
            Nubo_GteCommand(GTE_AVSZ4);
            if (AllBeyond(pts, view->viewport, across, tag_margin)) continue;
            const int32_t depth = (int32_t)Nubo_GteReadData(GTE_OTZ) >> shift;
            // A depth of 1000 shifted by 1 gives 500 and is dropped; shifted by 2 it gives 250 and
            // is linked at 128 + 250 = 378 plus the draw's and the item's bias.
            if (depth < 1 || depth > kDepthMax) continue;
            // Room is taken only after every test has passed, so rejected quads use none of the
            // primitive area.
            uint8_t *at = (uint8_t *)prim_alloc(packet_bytes);
            if (!at) {
                s.item = p;
                return;                // the primitive area is full: the rest is not drawn
            }
            // The item's address serves as the quad's identity; it stays the same from one draw to
            // the next while the block stays in place.
            if (object_tag != 0) interp_tag_prim(at + sizeof(P_TAG), (uint64_t)(uintptr_t)p, 0, 0);
            // The handler must run before the next item is projected, since the cued rows still
            // need the depth cue of vertex d.
            pair.handler(view, at, p, pts, MODEL_ENTRY_BASE + s.bias + depth);
        }
        s.item = p;
    }
}

// The colour templates are copied afresh for each draw, so a change to model_colour_ft4 or
// model_colour_gt4 takes effect from the next draw and cannot alter one under way.
int32_t Draw(view_record_t *view, int32_t model, int32_t glossy, int32_t bias, uint32_t row_offset, Facing facing) {
    ModelDrawState &s = model_draw_state;
    s.colour_ft4 = model_colour_ft4;
    s.colour_gt4 = model_colour_gt4;
    s.glossy = glossy;
    s.bias = bias;
    Walk(view, model, row_offset, facing);
    return 0;
}

} // namespace

extern "C" {

// Starts zeroed, so a draw before the first select_model_set finds no models and draws nothing.
ModelDrawState model_draw_state;

// The index is the row from the packet header. The checks and the walk step by the same
// item_bytes, which keeps them aligned. Rows four apart have equal item sizes and agree on whether
// items hold normals, so a packet can be read under either row offset.
const PrimHandlerPair prim_handler_pairs[MODEL_ROWS] = {
    {set_quad_f4_cued, 16}, {set_quad_ft4_cued, 24}, {set_quad_g4_cued, 24}, {set_quad_gt4_cued, 32},
    {set_quad_f4, 16},      {set_quad_ft4_raw, 24},  {set_quad_g4, 24},      {set_quad_gt4, 32},
};
// Must agree with the word counts the handlers pass to Packet; a smaller number would let a packet
// overrun its room.
const uint8_t model_packet_words[MODEL_ROWS] = {5, 9, 8, 12, 5, 9, 8, 12};

void select_model_set(int32_t slot) {
    ModelDrawState &s = model_draw_state;
    const ModelSet *set = slot >= 0 && slot < MODEL_SET_SLOTS ? model_set_table[slot] : nullptr;
    // Clearing the count and pointers keeps the previous set from being drawn under the new slot's
    // model numbers.
    if (!set) {
        s.models = nullptr;
        s.vertices = s.normals = nullptr;
        s.count = 0;
        return;
    }
    s.models = set->models;
    s.vertices = set->vertices;
    s.normals = set->normals;
    s.count = set->count;
}

int32_t draw_set_model(view_record_t *view, int32_t model, int32_t glossy, int32_t bias) {
    return Draw(view, model, glossy, bias, MODEL_ROW_OFFSET, FACING_FIRST);
}

// Suits quads that are bent or folded on screen, where the second triangle can show although the
// first is turned away. It has to project all four corners before it can reject a quad by its
// facing.
int32_t draw_set_model_halves(view_record_t *view, int32_t model, int32_t glossy, int32_t bias) {
    return Draw(view, model, glossy, bias, MODEL_ROW_OFFSET, FACING_HALVES);
}

void set_model_mirrored(view_record_t *view, int32_t model, int32_t glossy) {
    // The negated x axis reverses the winding, and Walk's facing test allows for that by the same
    // mirror_flag. The mirrored transform stays loaded afterwards, so another call needs the
    // caller's matrices set again or it would flip back.
    if (view->mirror_flag) {
        MATRIX m;
        ReadRotTrans(&m);
        for (int j = 0; j < 3; j++) m.m[0][j] = (int16_t)-m.m[0][j];
        // Negating as unsigned keeps the lowest int32_t value from overflowing.
        m.t[0] = (int32_t)(0u - (uint32_t)m.t[0]);
        SetRotMatrix(&m);
        SetTransMatrix(&m);
    }
    Draw(view, model, glossy, 0, 0, FACING_FIRST);
}

} // extern "C"

// ---- the check of a loaded set ------------------------------------------------------------------

namespace {

const char *Damaged(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formats into the one shared buffer, cutting at 199 characters, so a later message replaces the
// text an earlier caller still points to.
const char *Damaged(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(g_walk.why, sizeof g_walk.why, format, args);
    va_end(args);
    return g_walk.why;
}

// One model's packets under one row offset.
const char *CheckModel(const uint8_t *block, uint64_t size, uint64_t model, uint64_t at, uint64_t vertex_count,
                       uint64_t normal_count, uint32_t row_offset) {
    for (uint64_t run = 0;; run++) {
        // Offsets are 64-bit, so these sums cannot wrap. Each round moves at least four bytes on,
        // so a model without an end mark stops here at the block's end.
        if (at + 4 > size)
            return Damaged("model %llu's packet %llu header (at byte %llu) runs", (unsigned long long)model,
                           (unsigned long long)run, (unsigned long long)at);
        const uint32_t header = U32(block + at);
        if (header == 0) return nullptr;
        const uint32_t sum = header + row_offset;
        const uint32_t row = sum & 7, items = sum >> 16;
        const uint64_t item_bytes = prim_handler_pairs[row].item_bytes;
        at += 4;
        // The whole run is tested before any item is read. At most 65535 items of 32 bytes give
        // about 2 MB, far from overflowing.
        if (at + items * item_bytes > size)
            return Damaged("model %llu's packet %llu (row %u, %u items of %llu bytes) runs",
                           (unsigned long long)model, (unsigned long long)run, row, items,
                           (unsigned long long)item_bytes);
        const bool lit = row == 2 || row == 3 || row == 6 || row == 7;
        for (uint32_t i = 0; i < items; i++, at += item_bytes) {
            for (int k = 0; k < 4; k++) {
                const uint32_t v = U16(block + at + 2 * k);
                if (v >= vertex_count)
                    return Damaged("model %llu's packet %llu, item %u: vertex index %u names a vertex",
                                   (unsigned long long)model, (unsigned long long)run, i, v);
                // Unlit items hold colours or texture words where lit ones hold normals, so those
                // bytes must not be tested as indices.
                if (!lit) continue;
                const uint32_t n = U16(block + at + ITEM_NORMALS + 2 * k);
                if (n >= normal_count)
                    return Damaged("model %llu's packet %llu, item %u: normal index %u names a normal",
                                   (unsigned long long)model, (unsigned long long)run, i, n);
            }
        }
    }
}

// The end of one model's packets under one row offset (a checked model),
// with the highest vertex and normal indices they name.
uint64_t ModelEnd(const uint8_t *block, uint64_t at, uint32_t row_offset, uint64_t *vertex_end,
                  uint64_t *normal_end) {
    // Steps exactly as CheckModel does but without bounds tests, so it may run only on a block
    // that passed.
    for (uint32_t header = U32(block + at); header != 0; header = U32(block + at)) {
        const uint32_t sum = header + row_offset;
        const uint32_t row = sum & 7, items = sum >> 16;
        const uint64_t item_bytes = prim_handler_pairs[row].item_bytes;
        const bool lit = row == 2 || row == 3 || row == 6 || row == 7;
        at += 4;
        for (uint32_t i = 0; i < items; i++, at += item_bytes)
            for (int k = 0; k < 4; k++) {
                // One more than the index is a row count, which leaves 0 to mean that no row is
                // named.
                const uint64_t v = U16(block + at + 2 * k) + 1u;
                if (v > *vertex_end) *vertex_end = v;
                const uint64_t n = lit ? U16(block + at + ITEM_NORMALS + 2 * k) + 1u : 0;
                if (n > *normal_end) *normal_end = n;
            }
    }
    // Counts the four bytes of the ending header, which the walk also reads.
    return at + 4;
}

} // namespace

extern "C" size_t model_set_extent(const void *block) {
    const uint8_t *const b = (const uint8_t *)block;
    const uint64_t n = U32(b);
    uint64_t end = SET_HEADER_BYTES + 4 * n, vertices = 0, normals = 0;
    for (uint64_t i = 0; i < n; i++)
        for (uint32_t offset : {(uint32_t)MODEL_ROW_OFFSET, 0u}) {
            const uint64_t model_end = ModelEnd(b, U32(b + SET_HEADER_BYTES + 4 * i), offset, &vertices, &normals);
            if (model_end > end) end = model_end;
        }
    // A table that no item names adds nothing. With vertices at byte 1000 and a highest index of
    // 9, the table ends at 1000 + 8 * 10 = 1080.
    const uint64_t rows[2] = {vertices > 0 ? U32(b + 4) + MODEL_VERTEX_BYTES * vertices : 0,
                              normals > 0 ? U32(b + 8) + MODEL_VERTEX_BYTES * normals : 0};
    for (uint64_t rows_end : rows)
        if (rows_end > end) end = rows_end;
    return (size_t)end;
}

extern "C" const char *validate_model_set(const void *block, size_t length) {
    const uint8_t *const b = (const uint8_t *)block;
    const uint64_t size = length;
    if (!b || size < SET_HEADER_BYTES) return Damaged("its %d-byte header runs", (int)SET_HEADER_BYTES);
    const uint64_t n = U32(b);
    // The 64-bit product keeps a huge count from wrapping round to a small size that would pass.
    if (SET_HEADER_BYTES + 4 * n > size) return Damaged("its count of %llu models runs", (unsigned long long)n);
    const uint32_t vertices = U32(b + 4), normals = U32(b + 8);
    if (vertices >= size) return Damaged("its vertex table offset (%u) points", vertices);
    if (normals >= size) return Damaged("its normal table offset (%u) points", normals);
    // The tables have no count: an index must name an entry that ends
    // inside the block.
    const uint64_t vertex_count = (size - vertices) / MODEL_VERTEX_BYTES;
    // The division rounds down, so a row cut off by the block's end is not counted: 20 bytes hold
    // two rows, and index 2 is refused.
    const uint64_t normal_count = (size - normals) / MODEL_VERTEX_BYTES;
    for (uint64_t i = 0; i < n; i++) {
        const uint32_t at = U32(b + SET_HEADER_BYTES + 4 * i);
        if (at >= size) return Damaged("model %llu's offset (%u) points", (unsigned long long)i, at);
        // Every drawer walks with row offset 4; the mirrored walker with 0.
        for (uint32_t offset : {(uint32_t)MODEL_ROW_OFFSET, 0u})
            if (const char *why = CheckModel(b, size, i, at, vertex_count, normal_count, offset)) return why;
    }
    return nullptr;
}
