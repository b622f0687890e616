// Car part lists (see the header). The part list of a part is the model of
// the current set with the same number, walked by packet type: the unlit
// types are left out and the lit ones drawn with the glossy lighting, with
// the mask bit set around them, and textured items may carry a
// semi-transparent reflection copy. The set was checked when installed
// (validate_model_set), so items, vertices and normals lie inside it.
#include "game/render3d/car_parts.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/interp/interp_tags.h"
#include "game/race/small_routines.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

using render3d::Alloc;
using render3d::Link;
using render3d::LoadVector;
using render3d::U16;
using render3d::U32;

enum : uint32_t {
    GTE_RGBC = 6, GTE_OTZ = 7, GTE_IR1 = 9, GTE_IR2 = 10,
    GTE_SXY0 = 12, GTE_SXY2 = 14, GTE_RGB0 = 20, GTE_RGB2 = 22, GTE_MAC0 = 24,
    GTE_RTPS = 0x180001, GTE_RTPT = 0x280030, GTE_NCLIP = 0x1400006, GTE_AVSZ4 = 0x168002E,
    GTE_SQR = 0xA80428, GTE_CC = 0x138041C,
    NOP_WORD = 0x005A4D50,
    MASK_SET = 0xE6000001, MASK_WORD = 0xE6000000,
    // One word serves two uses: DrawPaintTexQuads loads it into the GTE as the colour to be lit,
    // and its top byte becomes the drawing command of the base packet under a reflection.
    TEX_RGBC = 0x3C808080,
    PART_TEX_QUAD_WORD = 0x2F000000,
};
constexpr uint32_t kLightTimesVector[3] = {0x4A6412, 0x4AE412, 0x4B6412};
constexpr uint32_t kRotationTimesVector[3] = {0x486012, 0x48E012, 0x496012};

enum : uint32_t {
    PART_SKIP_FLAT = 0, PART_SKIP_TEXTURED = 1, PART_PAINT = 2, PART_PAINT_TEXTURED = 3,
};
constexpr uint32_t kItemBytes[4] = {16, 24, 24, 32};

// The work record of one part list.
struct PartWork {
    uint32_t points[4];
    int32_t depth;
    int32_t area[2];
    int32_t texture_offset;
    uint32_t clut_word, page_word;
};
PartWork g_work;

int32_t Mac0() { return (int32_t)Nubo_GteReadData(GTE_MAC0); }

// Glossy lighting of the quad's four normals (RGBC loaded): intensities to
// the fourth power before the colour matrix.
void GlossyLight(const uint8_t *item, uint32_t out[4]) {
    const uint8_t *normals = model_draw_state.normals, *n = item + 8;
    // The colour results queue in a three-deep FIFO, so the first three normals are lit as one
    // batch and read back in order from RGB0 to RGB2. The fourth is lit alone in slot 0, and as
    // the newest result it lands in RGB2.
    for (uint32_t i = 0; i < 3; i++) LoadVector(i, normals, U16(n + 2 * i));
    for (uint32_t i = 0; i < 3; i++) {
        Nubo_GteCommand(kLightTimesVector[i]);
        Nubo_GteCommand(GTE_SQR);
        Nubo_GteCommand(GTE_SQR);
        Nubo_GteCommand(GTE_CC);
    }
    for (uint32_t i = 0; i < 3; i++) out[i] = Nubo_GteReadData(GTE_RGB0 + i);
    LoadVector(0, normals, U16(n + 6));
    Nubo_GteCommand(kLightTimesVector[0]);
    Nubo_GteCommand(GTE_SQR);
    Nubo_GteCommand(GTE_SQR);
    Nubo_GteCommand(GTE_CC);
    out[3] = Nubo_GteReadData(GTE_RGB2);
}

void PutPoint(uint32_t *w, int word, int i) {
    w[word] = g_work.points[i];
    // The plain store moves just the packed integer point; this call carries PGXP's more precise
    // position over to the packet word's address.
    Nubo_PgxpCopy(&g_work.points[i], &w[word], g_work.points[i]);
}

// A gouraud textured quad into w[0..11]: colours, points, the texture words.
void PutGt4(uint32_t *w, const uint32_t colour[4], uint32_t command, const uint32_t tex[4]) {
    for (int i = 0; i < 4; i++) {
        w[3 * i] = colour[i] & 0x00FFFFFF;
        PutPoint(w, 3 * i + 1, i);
        w[3 * i + 2] = tex[i];
    }
    w[0] |= command << 24;
}

// Uses the depth left by project_part_quad, which therefore has to have accepted this same item.
// The bias is signed: depth 100 with a byte of 0xFE gives MODEL_ENTRY_BASE + 98.
int32_t ItemEntry(const uint8_t *item, size_t bias_byte) {
    return MODEL_ENTRY_BASE + g_work.depth + (int8_t)item[bias_byte];
}

// The reflection texture words: each normal turned by the GTE rotation, its
// x and y placed around (192, 192) of the reflection page.
void ReflectionWords(const uint8_t *item, uint32_t tex[4]) {
    const uint8_t *normals = model_draw_state.normals, *n = item + 8;
    // Unless the drawing area is exactly as high as the view screen, y is shifted by one more bit,
    // which halves the vertical spread: 2048 gives 32 + 192 = 224 with a shift of 6, but 16 + 192
    // = 208 with 7.
    const int32_t shift = cur_frame && cur_frame->draw_env.clip.h == view_screen_height() ? 6 : 7;
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t slot = i < 3 ? i : 0;
        LoadVector(slot, normals, U16(n + 2 * i));
        Nubo_GteCommand(kRotationTimesVector[slot]);
        const int32_t x = (int32_t)Nubo_GteReadData(GTE_IR1), y = (int32_t)Nubo_GteReadData(GTE_IR2);
        tex[i] = (uint32_t)(((x >> 6) + 192) & 0xFF) | (uint32_t)(((y >> shift) + 192) & 0xFF) << 8;
    }
    // CLUT and page occupy the upper halves of the first two texture words; the coordinates fill
    // only the lower 16 bits, so the or cannot disturb them.
    tex[0] |= g_work.clut_word;
    tex[1] |= g_work.page_word;
}

// 1 when the entry's first packet is a mask-bit setting (the restore packet
// of an earlier reflection item already follows it).
bool HeadIsMaskSetting(int32_t entry) {
    const uint64_t head = ot_entry(cur_ot, OT_ENTRIES, entry)->next;
    if (head == NUBO_PTAG_END || head == 0) return false;
    const P_TAG *packet = (const P_TAG *)(uintptr_t)head;
    if (packet->count == 0) return false;   // another entry: nothing linked here
    // A paint quad's packet also begins with such a word and passes this test; it ends with its
    // own restore, so a reflection pair linked in front of it needs none either.
    return *(const uint32_t *)(packet + 1) >> 24 == 0xE6;
}

void Tag(const void *words, const uint8_t *item, uint32_t part, int32_t flags) {
    if (object_tag != 0) interp_tag_prim(words, (uint64_t)(uintptr_t)item, part, flags);
}

void DrawPaintQuads(view_record_t *view, const uint8_t *items, uint32_t count) {
    const int32_t height = 2 * view_screen_height();
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *item = items + (size_t)i * kItemBytes[PART_PAINT];
        if (!project_part_quad(view, item) || !part_quad_on_screen(g_work.points, height)) continue;
        // The GTE copies the top byte of RGBC into its colour results. The stored word thus
        // supplies the packet's drawing command by way of colour[0], and nothing is or'ed in
        // below.
        Nubo_GteWriteData(GTE_RGBC, U32(item + 16));
        uint32_t colour[4];
        GlossyLight(item, colour);
        uint32_t *w = Alloc(ItemEntry(item, 21), 11);
        if (!w) return;
        w[0] = MASK_SET;
        w[1] = NOP_WORD;
        for (int k = 0; k < 4; k++) {
            w[2 + 2 * k] = colour[k];
            PutPoint(w, 3 + 2 * k, k);
        }
        w[10] = MASK_WORD | (uint32_t)mask_mode;
        Tag(w, item, 0, 0);
    }
}

void DrawPaintTexQuads(view_record_t *view, const uint8_t *items, uint32_t count) {
    const int32_t height = 2 * view_screen_height();
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *item = items + (size_t)i * kItemBytes[PART_PAINT_TEXTURED];
        Nubo_GteWriteData(GTE_RGBC, TEX_RGBC);
        if (!project_part_quad(view, item) || !part_quad_on_screen(g_work.points, height)) continue;
        // The two low bits select the item's kind: zero means no reflection, and anything else
        // becomes the overlay's mask bits. In the plain case bits 1 to 8 hold the drawing command,
        // so 0x78 yields 0x3C.
        const uint16_t surface = U16(item + 30);
        const int32_t entry = ItemEntry(item, 29);
        uint32_t colour[4];
        GlossyLight(item, colour);
        const uint32_t tex[4] = {U32(item + 16) + (uint32_t)g_work.texture_offset, U32(item + 20), U16(item + 24),
                                 U16(item + 26)};
        if ((surface & 3) == 0) {
            uint32_t *w = Alloc(entry, 12);
            if (!w) return;
            PutGt4(w, colour, (surface >> 1) & 0xFF, tex);
            Tag(w, item, 0, 0);
            continue;
        }
        uint32_t reflection[4];
        ReflectionWords(item, reflection);
        const size_t packet = sizeof(P_TAG) + 4 * 14;
        // Has to be asked before anything is linked, since the links below change the head of the
        // entry.
        const bool restore = !HeadIsMaskSetting(entry);
        // One allocation covers the whole group of packets, so a full area leaves none of them
        // linked, rather than an overlay without its base.
        uint8_t *at = (uint8_t *)prim_alloc(2 * packet + (restore ? sizeof(P_TAG) + 8 : 0));
        if (!at) return;
        // Linked restore, overlay, base: drawn base, overlay, restore.
        if (restore) Link(at + 2 * packet, entry, 1)[0] = MASK_WORD | (uint32_t)mask_mode;
        uint32_t *overlay = Link(at + packet, entry, 14);
        overlay[0] = MASK_WORD | (surface & 3u);
        overlay[1] = NOP_WORD;
        PutGt4(overlay + 2, colour, 0x3E, reflection);
        uint32_t *base = Link(at, entry, 14);
        base[0] = MASK_WORD;
        base[1] = NOP_WORD;
        PutGt4(base + 2, colour, TEX_RGBC >> 24, tex);
        Tag(base, item, 0, 0);
        Tag(overlay, item, 1, 1);
    }
}

} // namespace

extern "C" {

void draw_part_tex_quads(const uint8_t *items, view_record_t *view, int32_t count) {
    const int32_t height = 2 * view_screen_height();
    for (int32_t i = 0; i < count; i++) {
        const uint8_t *item = items + (size_t)i * kItemBytes[PART_SKIP_TEXTURED];
        if (!project_part_quad(view, item) || !part_quad_on_screen(g_work.points, height)) continue;
        uint32_t *w = Alloc(ItemEntry(item, 21), 9);
        if (!w) return;
        // Semi-transparent, the texture as stored: no colour is written.
        w[0] = PART_TEX_QUAD_WORD;
        const uint32_t tex[4] = {U32(item + 8), U32(item + 12), U16(item + 16), U16(item + 18)};
        for (int k = 0; k < 4; k++) {
            PutPoint(w, 1 + 2 * k, k);
            w[2 + 2 * k] = tex[k];
        }
        Tag(w, item, 0, 0);
    }
}

int32_t part_list_page = 10;
int32_t mask_mode;

void set_model_clut(int32_t page) { part_list_page = page; }

// Page 10 gives x = 688 and y = 127, so the word is (127 << 6 | 43) << 16 = 0x1FEB0000. The last
// shift leaves the lower half free for texture coordinates.
uint32_t part_list_clut_word(int32_t page) {
    const uint32_t x = 64u * (uint32_t)(page & 15) + 48, y = 127u + 256u * (uint32_t)((page >> 4) & 1);
    return ((y << 6) | (x / 16)) << 16;
}

uint32_t part_list_page_word(int32_t page) {
    const uint32_t x = 64u * (uint32_t)(page & 15), y = 256u * (uint32_t)((page >> 4) & 1);
    // 4-bit colour, semi-transparency mode 1.
    const uint32_t id = (1u << 5) | ((y & 0x100) >> 4) | ((x & 0x3FF) >> 6);
    return id << 16;
}

int32_t project_part_quad(view_record_t *view, const uint8_t *item) {
    const uint8_t *vertices = model_draw_state.vertices;
    for (uint32_t k = 0; k < 3; k++) LoadVector(k, vertices, U16(item + 2 * k));
    Nubo_GteCommand(GTE_RTPT);
    Nubo_GteCommand(GTE_NCLIP);
    g_work.area[0] = Mac0();
    // Stored before RTPS, which pushes the fourth point and shifts the first out of the three-deep
    // screen FIFO. Afterwards the FIFO holds b, c, d, just what the second NCLIP needs.
    for (uint32_t k = 0; k < 3; k++) Nubo_GteStoreData(GTE_SXY0 + k, &g_work.points[k]);
    LoadVector(0, vertices, U16(item + 6));
    Nubo_GteCommand(GTE_RTPS);
    Nubo_GteCommand(GTE_AVSZ4);
    const int32_t otz = (int32_t)Nubo_GteReadData(GTE_OTZ);
    if (otz <= 0) return 0;
    // The mask keeps the shift count within what is defined for 32 bits. With OTZ 900, detail
    // level 1 gives 450 and the quad is dropped; level 2 gives 225.
    g_work.depth = otz >> (view->detail_level & 31);
    if (g_work.depth > MODEL_DEPTH_LAST) return 0;
    Nubo_GteCommand(GTE_NCLIP);   // triangle b, c, d
    g_work.area[1] = Mac0();
    const int32_t first = g_work.area[0], second = g_work.area[1];
    // The two triangles of a strip wind in opposite directions, hence the opposite signs. A quad
    // is dropped only when neither triangle faces the camera, so a folded one with areas -5 and -3
    // is kept in the normal view. Zero area counts as facing away.
    if (view->mirror_flag ? first >= 0 && second <= 0 : first <= 0 && second >= 0) return 0;
    // Reached only by accepted quads: after a return of 0, points[3] still belongs to an earlier
    // item.
    Nubo_GteStoreData(GTE_SXY2, &g_work.points[3]);
    return 1;
}

int32_t part_quad_on_screen(const uint32_t *points, int32_t height) {
    const int32_t margin = widescreen_frame_state.side_margin;
    int32_t x[4], y[4];
    for (int i = 0; i < 4; i++) {
        x[i] = (int16_t)(points[i] & 0xFFFF);
        y[i] = (int16_t)(points[i] >> 16);
    }
    bool left = true, right = true;
    for (int i = 0; i < 4; i++) {
        left = left && x[i] < -margin;
        right = right && x[i] >= VIEW_SCREEN_WIDTH + margin;
    }
    if (left || right) return 0;
    if (y[0] < 0 && y[1] < 0) return y[2] >= 0 || y[3] >= 0;
    // Kept when the upper point of either pair lies above the bottom edge. With height 480 and y
    // of 500, 520, 490, 470 the first pair fails, but 470 passes.
    return (y[0] < y[1] ? y[0] : y[1]) < height || (y[2] < y[3] ? y[2] : y[3]) < height;
}

int32_t draw_car_part_list(const int32_t *position, MATRIX *matrix, int32_t model, int32_t texture_offset) {
    if (part_list_page < 0) return 0;
    view_record_t *view = &view_record;
    set_gte_world(&view_work_area.world, position, matrix);
    g_work.texture_offset = texture_offset;
    g_work.clut_word = part_list_clut_word(part_list_page);
    g_work.page_word = part_list_page_word(part_list_page);
    const ModelDrawState &s = model_draw_state;
    // Answers 1 although nothing is drawn: 0 would tell the caller to draw the model itself.
    if (!s.models || model < 0 || (uint64_t)model >= s.count) return 1;
    const uint8_t *p = s.models[model];
    for (uint32_t header = U32(p); header != 0; header = U32(p)) {
        const uint32_t type = header & 0xFFFF;
        const int32_t signed_count = (int32_t)header >> 16;
        // A negative count is taken as zero, so the walk moves past the header alone.
        const uint32_t count = signed_count > 0 ? (uint32_t)signed_count : 0;
        p += 4;
        switch (type) {
        case PART_SKIP_FLAT:
        case PART_SKIP_TEXTURED:
            break;
        case PART_PAINT:
            DrawPaintQuads(view, p, count);
            break;
        case PART_PAINT_TEXTURED:
            DrawPaintTexQuads(view, p, count);
            break;
        default:
            dbg_printf("unknown KVO type %x\n", type);
            // Without a known item size the next header cannot be found, so the walk ends. This
            // also keeps the index into kItemBytes below 4.
            return 1;
        }
        p += (size_t)count * kItemBytes[type];
    }
    return 1;
}

} // extern "C"
