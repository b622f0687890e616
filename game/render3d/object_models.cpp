// Object-model blocks and their packet handlers (see the header). Files are
// checked once, when the course installs them (validate_object_models,
// called by reloc_object_models), so the walk reads only inside them. Every
// packet takes its room through the frame's primitive-area guard and its
// entry through the ordering-table clamp.
#include "game/render3d/object_models.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/reloc.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/model_sets.h"
#include "game/widescreen.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

using render3d::LoadVector;
using render3d::LoadVertex;
using render3d::U16;
using render3d::U32;

enum : uint32_t {
    GTE_RGBC = 6, GTE_IR0 = 8, GTE_IR1 = 9,
    GTE_SXY0 = 12, GTE_SZ1 = 17, GTE_RGB2 = 22, GTE_MAC0 = 24,
    GTE_C_RFC = 21,
    GTE_RTPS = 0x180001, GTE_RTPT = 0x280030, GTE_NCLIP = 0x1400006, GTE_DPCS = 0x780010,
    GTE_INTPL = 0x980011,
};

enum : size_t {
    ITEM_COLOUR = 8,
    F4_BIAS = 13,
    FT4_CLUT_UV0 = 12, FT4_PAGE_UV1 = 16, FT4_UV2 = 20, FT4_UV3 = 22, FT4_BIAS = 25,
    SUB_LEVEL_A = 26, SUB_LEVEL_B = 27, SUB_STATE_WORD = 28,
    STATE_PACKET_BYTES = sizeof(P_TAG) + 16,     // two 64-bit items
    F4_PACKET_BYTES = sizeof(P_TAG) + 20,
    FT4_PACKET_BYTES = sizeof(P_TAG) + 36,
};

constexpr int32_t kDepthLast = MODEL_DEPTH_LAST;
constexpr int32_t kEntryBase = MODEL_ENTRY_BASE;
constexpr int32_t kTriples = OBJECT_MODEL_VERTICES / 3;
constexpr int32_t kLevelMax = OBJECT_LEVEL_MAX;
constexpr int32_t kGridPoints = (1 << OBJECT_LEVEL_MAX) + 1;   // points of one grid line
constexpr int kFt4Points[4] = {1, 3, 5, 7};

// Flag words of the level memory: the pair of the frame before, the pair of
// this frame after a change; 1 is added for a textured piece.
enum { EMIT_ONCE = 0, EMIT_PREVIOUS = 2, EMIT_CURRENT = 4, TAG_TEXTURED = 1 };

int32_t Mac0() { return (int32_t)Nubo_GteReadData(GTE_MAC0); }

// The block being walked.
struct WalkBlock {
    const uint8_t *vertices;
};
WalkBlock g_block;

// The scratch of the subdivided quad being drawn.
struct SubQuad {
    uint32_t points[4];          // screen points a, b, c, d
    int32_t vertices[4][3];      // model-space a, b, c, d
    int32_t uvs[4][2];           // u, v of a, b, c, d
    uint32_t clut, page;         // the high halves of the two texture words
    uint32_t colour;
    int32_t entry;
    const uint8_t *item;
};
SubQuad g_sub;

// Two lines of grid points: model space, u, v and the projected point.
struct GridLine {
    int32_t model[kGridPoints][3];
    int32_t uv[kGridPoints][2];
    uint32_t screen[kGridPoints];
};
GridLine g_lines[2];

char g_why[200];

// Point i into packet word `word`, with its precise value.
void PutPoint(uint32_t *w, int word, uint32_t *from) {
    w[word] = *from;
    Nubo_PgxpCopy(from, &w[word], *from);
}

bool AllBeyond(const uint32_t *const *points, const ViewRect &r, int32_t across, int32_t down) {
    int left = 0, right = 0, above = 0, below = 0;
    for (int i = 0; i < 4; i++) {
        const int32_t x = (int16_t)(*points[i] & 0xFFFF), y = (int16_t)(*points[i] >> 16);
        right += x > r.right + across;
        left += x < r.left - across;
        below += y > r.bottom + down;
        above += y < r.top - down;
    }
    return left == 4 || right == 4 || above == 4 || below == 4;
}

// The margins around the viewport: the widescreen side margin, and 160
// pixels each way while the primitives are tagged.
void Margins(int32_t *across, int32_t *down) {
    const int32_t tag_margin = object_tag != 0 ? MODEL_TAG_MARGIN : 0;
    *across = widescreen_frame_state.side_margin + tag_margin;
    *down = tag_margin;
}

bool Faces(int32_t mac0, bool mirrored) { return mirrored ? mac0 < 0 : mac0 > 0; }

// NCLIP of three stored screen points (their precise values follow).
int32_t Nclip(const uint32_t *a, const uint32_t *b, const uint32_t *c) {
    Nubo_GteLoadData(GTE_SXY0, a);
    Nubo_GteLoadData(GTE_SXY0 + 1, b);
    Nubo_GteLoadData(GTE_SXY0 + 2, c);
    Nubo_GteCommand(GTE_NCLIP);
    return Mac0();
}

// The depth-cued colour of an item: vertex d projected for its cue, then
// the colour towards the far colour.
uint32_t CuedColour(const uint8_t *item, uint32_t colour) {
    LoadVector(0, g_block.vertices, U16(item + 6));
    Nubo_GteCommand(GTE_RTPS);
    Nubo_GteWriteData(GTE_RGBC, colour);
    Nubo_GteCommand(GTE_DPCS);
    return Nubo_GteReadData(GTE_RGB2);
}

void Tag(void *packet, const uint8_t *item, uint32_t part, int32_t flags) {
    if (object_tag != 0) interp_tag_prim((uint8_t *)packet + sizeof(P_TAG), (uint64_t)(uintptr_t)item, part, flags);
}

// A drawing-state packet {word, 0} at the head of `entry`.
void LinkState(int32_t entry, uint32_t word) {
    void *at = prim_alloc(STATE_PACKET_BYTES);
    if (!at) return;
    P_TAG *e = ot_entry(cur_ot, OT_ENTRIES, entry);
    P_TAG *tag = (P_TAG *)at;
    tag->count = 2;
    tag->next = e->next;
    e->next = (uint64_t)(uintptr_t)tag;
    uint64_t *items = (uint64_t *)(tag + 1);
    items[0] = word;
    items[1] = 0;
}

// A POLY_FT4 of four points and UVs with the quad's CLUT, page and colour,
// linked at the quad's entry; false when the primitive area is full.
bool EmitFt4(uint32_t *const pts[4], const int32_t (*uv[4])[2], uint32_t part, int32_t flags) {
    void *at = prim_alloc(FT4_PACKET_BYTES);
    if (!at) return false;
    uint32_t *w = render3d::Link(at, g_sub.entry, 9);
    w[0] = g_sub.colour;
    for (int i = 0; i < 4; i++) PutPoint(w, kFt4Points[i], pts[i]);
    const auto UV = [&](int i) { return (uint32_t)((*uv[i])[0] & 0xFF) | (uint32_t)((*uv[i])[1] & 0xFF) << 8; };
    w[2] = UV(0) | g_sub.clut << 16;
    w[4] = UV(1) | g_sub.page << 16;
    w[6] = UV(2);
    w[8] = UV(3);
    Tag(at, g_sub.item, part, flags | TAG_TEXTURED);
    return true;
}

// out = from + (to - from) x p / 4096 on the GTE, the far colour as target.
void Lerp(const int32_t *from, const int32_t *to, int32_t p, int n, int32_t *out) {
    for (int k = 0; k < 3; k++) {
        Nubo_GteWriteData(GTE_IR1 + k, (uint32_t)(k < n ? from[k] : 0));
        Nubo_GteWriteControl(GTE_C_RFC + k, (uint32_t)(k < n ? to[k] : 0));
    }
    Nubo_GteWriteData(GTE_IR0, (uint32_t)p);
    Nubo_GteCommand(GTE_INTPL);
    for (int k = 0; k < n; k++) out[k] = (int16_t)Nubo_GteReadData(GTE_IR1 + k);
}

// Grid line at strip parameter s: n + 1 points from edge a-b to edge c-d at
// cell parameters 4096, 4096 - step, ... 0, projected three at a time.
void BuildLine(GridLine &line, int32_t s, int32_t n, int32_t step) {
    int32_t top[3], bottom[3], top_uv[2], bottom_uv[2];
    Lerp(g_sub.vertices[0], g_sub.vertices[1], s, 3, top);
    Lerp(g_sub.vertices[2], g_sub.vertices[3], s, 3, bottom);
    Lerp(g_sub.uvs[0], g_sub.uvs[1], s, 2, top_uv);
    Lerp(g_sub.uvs[2], g_sub.uvs[3], s, 2, bottom_uv);
    for (int32_t j = 0; j <= n; j++) {
        const int32_t t = 4096 - j * step;
        Lerp(top, bottom, t, 3, line.model[j]);
        Lerp(top_uv, bottom_uv, t, 2, line.uv[j]);
    }
    for (int32_t j = 0; j <= n; j += 3) {
        for (int32_t k = 0; k < 3; k++) {
            const int32_t *v = line.model[j + k <= n ? j + k : n];
            LoadVertex((uint32_t)k, v[0], v[1], v[2]);
        }
        Nubo_GteCommand(GTE_RTPT);
        for (int32_t k = 0; k < 3 && j + k <= n; k++) Nubo_GteStoreData(GTE_SXY0 + (uint32_t)k, &line.screen[j + k]);
    }
}

void Grid(view_record_t *view, int32_t la, int32_t lb, int32_t flags) {
    const int32_t strips = 1 << la, cells = 1 << lb;
    const int32_t strip_step = 4096 >> la, cell_step = 4096 >> lb;
    const bool mirrored = view->mirror_flag != 0;
    int32_t across, down;
    Margins(&across, &down);
    GridLine *prev = &g_lines[0], *line = &g_lines[1];
    BuildLine(*prev, 4096, cells, cell_step);
    for (int32_t i = 1; i <= strips; i++) {
        const int32_t s = 4096 - i * strip_step;
        BuildLine(*line, s, cells, cell_step);
        for (int32_t j = 0; j < cells; j++) {
            const int32_t t = 4096 - (j + 1) * cell_step;
            // Corners as the quad's own: a the lower strip and cell parameters.
            uint32_t *const pts[4] = {&line->screen[j + 1], &prev->screen[j + 1], &line->screen[j], &prev->screen[j]};
            const int32_t(*uv[4])[2] = {&line->uv[j + 1], &prev->uv[j + 1], &line->uv[j], &prev->uv[j]};
            const int32_t first = Nclip(pts[0], pts[1], pts[2]);
            const int32_t second = Nclip(pts[1], pts[2], pts[3]);
            const bool faces = mirrored ? first < 0 || second > 0 : first > 0 || second < 0;
            if (!faces || AllBeyond(pts, view->viewport, across, down)) continue;
            const uint32_t part = 1u + ((uint32_t)la << 27 | ((uint32_t)lb & 31) << 22 | ((uint32_t)s & 0x1FFF) << 8 |
                                        (((uint32_t)t >> 4) & 0xFF));
            if (!EmitFt4(pts, uv, part, flags)) return;   // the primitive area is full
        }
        GridLine *kept = prev;
        prev = line;
        line = kept;
    }
}

// Flat and textured quads, with colours as stored or depth-cued.
void QuadF4(view_record_t *view, uint32_t count, bool cued) {
    ModelDrawState &s = model_draw_state;
    const uint8_t *p = s.item;
    uint32_t pts[4];
    for (uint32_t i = 0; i < count; i++, p += OBJECT_ITEM_F4_BYTES) {
        const int32_t depth = obj_quad_screen(view, p, pts);
        if (depth == 0) continue;
        void *at = prim_alloc(F4_PACKET_BYTES);
        if (!at) continue;
        const uint32_t colour = cued ? CuedColour(p, U32(p + ITEM_COLOUR)) : U32(p + ITEM_COLOUR);
        uint32_t *w = render3d::Link(at, kEntryBase + depth + (int8_t)p[F4_BIAS], 5);
        w[0] = colour;
        for (int k = 0; k < 4; k++) PutPoint(w, 1 + k, &pts[k]);
        Tag(at, p, 0, 0);
    }
    s.item = p;
}

void QuadFt4(view_record_t *view, uint32_t count, bool cued) {
    ModelDrawState &s = model_draw_state;
    const uint8_t *p = s.item;
    uint32_t pts[4];
    for (uint32_t i = 0; i < count; i++, p += OBJECT_ITEM_FT4_BYTES) {
        const int32_t depth = obj_quad_screen(view, p, pts);
        if (depth == 0) continue;
        void *at = prim_alloc(FT4_PACKET_BYTES);
        if (!at) continue;
        const uint32_t colour = cued ? CuedColour(p, U32(p + ITEM_COLOUR)) : U32(p + ITEM_COLOUR);
        uint32_t *w = render3d::Link(at, kEntryBase + depth + (int8_t)p[FT4_BIAS], 9);
        w[0] = colour;
        for (int k = 0; k < 4; k++) PutPoint(w, kFt4Points[k], &pts[k]);
        w[2] = U32(p + FT4_CLUT_UV0) + (uint32_t)view->texture_offset;
        w[4] = U32(p + FT4_PAGE_UV1);
        w[6] = U16(p + FT4_UV2);
        w[8] = U16(p + FT4_UV3);
        Tag(at, p, 0, TAG_TEXTURED);
    }
    s.item = p;
}

int32_t Level(const uint8_t *item, size_t field, int32_t depth) {
    int32_t level = item[field];
    if (level > kLevelMax) level = kLevelMax;
    level -= depth >> object_level_depth_shift;
    return level > 0 ? level : 0;
}

uint16_t Add16(uint32_t value, uint32_t offset) { return (uint16_t)(value + offset); }

void QuadSub(view_record_t *view, uint32_t count, bool cued, bool scrolling) {
    ModelDrawState &s = model_draw_state;
    if (scrolling) view->texture_offset += ScreenFrame & OBJECT_SCROLL_MASK;
    const uint8_t *p = s.item;
    SubQuad &q = g_sub;
    for (uint32_t i = 0; i < count; i++, p += OBJECT_ITEM_SUB_BYTES) {
        const int32_t depth = obj_quad_screen(view, p, q.points);
        if (depth == 0) continue;
        q.item = p;
        q.entry = kEntryBase + depth + (int8_t)p[FT4_BIAS];
        LinkState(q.entry, OBJECT_TEXTURE_WINDOW_CLEAR);   // linked first: drawn after the pieces
        const uint32_t offset = (uint32_t)view->texture_offset;
        const uint32_t word0 = U32(p + FT4_CLUT_UV0) + offset;
        uint32_t word1 = U32(p + FT4_PAGE_UV1), uv2 = U16(p + FT4_UV2), uv3 = U16(p + FT4_UV3);
        if (scrolling) {
            word1 = (word1 & 0xFFFF0000u) | Add16(word1, offset & 0xFFFF);
            uv2 = Add16(uv2, offset);
            uv3 = Add16(uv3, offset);
        }
        const uint32_t uvs[4] = {word0 & 0xFFFF, word1 & 0xFFFF, uv2, uv3};
        for (int k = 0; k < 4; k++) {
            q.uvs[k][0] = (int32_t)(uvs[k] & 0xFF);
            q.uvs[k][1] = (int32_t)(uvs[k] >> 8 & 0xFF);
            const uint8_t *v = g_block.vertices + (size_t)U16(p + 2 * k) * OBJECT_VERTEX_BYTES;
            q.vertices[k][0] = render3d::I16(v);
            q.vertices[k][1] = render3d::I16(v + 2);
            q.vertices[k][2] = render3d::I16(v + 4);
        }
        q.clut = word0 >> 16;
        q.page = word1 >> 16;
        q.colour = cued ? CuedColour(p, U32(p + ITEM_COLOUR)) : U32(p + ITEM_COLOUR);

        const int32_t la = Level(p, SUB_LEVEL_A, depth), lb = Level(p, SUB_LEVEL_B, depth);
        uint32_t was_a = 0, was_b = 0;
        const uint64_t key = (object_instance * 0x9E3779B1ull) ^ ((uint64_t)object_tag << 3) ^ (uint64_t)(uintptr_t)p;
        if (object_tag != 0 && interp_tag_changed(key, (uint32_t)la, (uint32_t)lb, &was_a, &was_b)) {
            uint32_t kept[4];
            memcpy(kept, q.points, sizeof kept);
            const int32_t old_a = was_a > (uint32_t)kLevelMax ? kLevelMax : (int32_t)was_a;
            const int32_t old_b = was_b > (uint32_t)kLevelMax ? kLevelMax : (int32_t)was_b;
            subdivide_quad(view, old_a, old_b, EMIT_PREVIOUS);
            memcpy(q.points, kept, sizeof kept);
            subdivide_quad(view, la, lb, EMIT_CURRENT);
        } else {
            subdivide_quad(view, la, lb, EMIT_ONCE);
        }
        LinkState(q.entry, U32(p + SUB_STATE_WORD));         // linked last: drawn before the pieces
    }
    s.item = p;
}

const char *Damaged(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *Damaged(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(g_why, sizeof g_why, format, args);
    va_end(args);
    return g_why;
}

constexpr uint32_t kItemBytes[OBJECT_HANDLER_KINDS] = {OBJECT_ITEM_F4_BYTES, OBJECT_ITEM_FT4_BYTES,
                                                       OBJECT_ITEM_SUB_BYTES, OBJECT_ITEM_SUB_BYTES};

// Block i's packet list walked as the model walk runs it: null when every
// header, item and vertex index lies inside the file and the block's
// transformed vertices, else what is damaged.
const char *PacketListDamage(const uint8_t *f, uint64_t size, uint64_t i) {
    const uint8_t *entry = f + OBJECT_FILE_HEADER_BYTES + OBJECT_BLOCK_BYTES * i;
    const uint32_t vertex_count = U32(entry + 4), packets = U32(entry + 8);
    const uint64_t usable = vertex_count < OBJECT_MODEL_VERTICES ? vertex_count : OBJECT_MODEL_VERTICES;
    uint64_t at = packets;
    for (uint64_t run = 0;; run++) {
        if (at + 4 > size)
            return Damaged("block %llu's packet %llu header (at byte %llu) runs past the end of the file",
                           (unsigned long long)i, (unsigned long long)run, (unsigned long long)at);
        const uint32_t header = U32(f + at);
        if (header == 0) return nullptr;
        const uint32_t kind = header & 3, items = header >> 16;
        at += 4;
        if (at + (uint64_t)items * kItemBytes[kind] > size)
            return Damaged("block %llu's packet %llu (kind %u, %u items of %u bytes) runs past the end of the file",
                           (unsigned long long)i, (unsigned long long)run, kind, items, kItemBytes[kind]);
        for (uint32_t k = 0; k < items; k++, at += kItemBytes[kind]) {
            for (int c = 0; c < 4; c++) {
                const uint32_t v = U16(f + at + 2 * c);
                if (v >= usable)
                    return Damaged("block %llu's packet %llu, item %u: vertex index %u is not below the block's "
                                   "%llu transformed vertices",
                                   (unsigned long long)i, (unsigned long long)run, k, v, (unsigned long long)usable);
            }
        }
    }
}

// The blocks the course's track objects hand to the special drawers.
constexpr uint32_t kSpecialMarkBlocks = 4096;
struct SpecialMarks {
    uint8_t marked[kSpecialMarkBlocks / 8];
};
SpecialMarks g_special;

void Mark(int64_t block) {
    if (block >= 0 && block < kSpecialMarkBlocks) g_special.marked[block / 8] |= (uint8_t)(1u << (block % 8));
}

} // namespace

extern "C" {

uint32_t screen_table[OBJECT_MODEL_VERTICES];
int16_t depth_table[OBJECT_MODEL_VERTICES];

const ObjectPrimHandler prim_handlers[OBJECT_HANDLER_ENTRIES] = {
    obj_quad_f4,      obj_quad_ft4,      obj_quad_ft4_sub,      obj_quad_ft4_sub_scroll,
    obj_quad_f4_cued, obj_quad_ft4_cued, obj_quad_ft4_sub_cued, obj_quad_ft4_sub_scroll_cued,
};

void obj_quad_f4(view_record_t *view, uint32_t count) { QuadF4(view, count, false); }
void obj_quad_f4_cued(view_record_t *view, uint32_t count) { QuadF4(view, count, true); }
void obj_quad_ft4(view_record_t *view, uint32_t count) { QuadFt4(view, count, false); }
void obj_quad_ft4_cued(view_record_t *view, uint32_t count) { QuadFt4(view, count, true); }
void obj_quad_ft4_sub(view_record_t *view, uint32_t count) { QuadSub(view, count, false, false); }
void obj_quad_ft4_sub_cued(view_record_t *view, uint32_t count) { QuadSub(view, count, true, false); }
void obj_quad_ft4_sub_scroll(view_record_t *view, uint32_t count) { QuadSub(view, count, false, true); }
void obj_quad_ft4_sub_scroll_cued(view_record_t *view, uint32_t count) { QuadSub(view, count, true, true); }

int32_t obj_quad_screen(view_record_t *view, const uint8_t *item, uint32_t points[4]) {
    const uint32_t a = U16(item), b = U16(item + 2), c = U16(item + 4), d = U16(item + 6);
    if (!Faces(Nclip(&screen_table[a], &screen_table[b], &screen_table[c]), view->mirror_flag != 0)) return 0;
    for (uint32_t k = 0; k < 3; k++) Nubo_GteStoreData(GTE_SXY0 + k, &points[k]);
    points[3] = screen_table[d];
    Nubo_PgxpCopy(&screen_table[d], &points[3], points[3]);
    int32_t across, down;
    Margins(&across, &down);
    const uint32_t *const pts[4] = {&points[0], &points[1], &points[2], &points[3]};
    if (AllBeyond(pts, view->viewport, across, down)) return 0;
    const int32_t depth = (depth_table[a] + depth_table[d]) >> 3;
    return depth >= 1 && depth <= kDepthLast ? depth : 0;
}

void subdivide_quad(view_record_t *view, int32_t la, int32_t lb, int32_t flags) {
    if (la == 0 && lb == 0) {
        uint32_t *const pts[4] = {&g_sub.points[0], &g_sub.points[1], &g_sub.points[2], &g_sub.points[3]};
        const int32_t(*uv[4])[2] = {&g_sub.uvs[0], &g_sub.uvs[1], &g_sub.uvs[2], &g_sub.uvs[3]};
        EmitFt4(pts, uv, 0, flags);
        return;
    }
    int32_t far_colour[3];
    for (uint32_t k = 0; k < 3; k++) far_colour[k] = (int32_t)Nubo_GteReadControl(GTE_C_RFC + k);
    Grid(view, la, lb, flags);
    for (uint32_t k = 0; k < 3; k++) Nubo_GteWriteControl(GTE_C_RFC + k, (uint32_t)far_colour[k]);
}

// Walks block `block` through the handler set that begins at `first`.
static void DrawBlock(view_record_t *view, int32_t block, uint32_t first) {
    if (block < 0 || block >= object_model_blocks.count || !object_model_blocks.entries) return;
    const ObjectModelBlock &b = object_model_blocks.entries[block];
    if (b.special_list) return;   // a list of the special drawers, no packet list
    if (view->mirror_flag) {
        MATRIX m;
        ReadRotTrans(&m);
        for (int j = 0; j < 3; j++) m.m[0][j] = (int16_t)-m.m[0][j];
        m.t[0] = (int32_t)(0u - (uint32_t)m.t[0]);
        SetRotMatrix(&m);
        SetTransMatrix(&m);
    }
    g_block.vertices = b.vertices;

    // The vertices three at a time, at most 43 triples.
    const uint32_t shift = (uint32_t)view->detail_level & 31;
    const uint64_t triples = ((uint64_t)b.vertex_count + 2) / 3;
    for (int32_t t = 0; t < kTriples && (uint64_t)t < triples; t++) {
        for (uint32_t k = 0; k < 3; k++) LoadVector(k, b.vertices, (uint32_t)(3 * t) + k);
        Nubo_GteCommand(GTE_RTPT);
        for (uint32_t k = 0; k < 3; k++) {
            Nubo_GteStoreData(GTE_SXY0 + k, &screen_table[3 * t + (int32_t)k]);
            depth_table[3 * t + (int32_t)k] = (int16_t)((Nubo_GteReadData(GTE_SZ1 + k) & 0xFFFF) >> shift);
        }
    }

    // The packet list through the set's handlers.
    ModelDrawState &s = model_draw_state;
    const uint8_t *p = b.packets;
    for (uint32_t header = U32(p); header != 0; header = U32(p)) {
        s.item = p + 4;
        prim_handlers[first + (header & 3)](view, header >> 16);
        p = s.item;
    }
}

void draw_object_model_cued(view_record_t *view, int32_t block) {
    DrawBlock(view, block, OBJECT_HANDLER_KINDS);
}

void draw_object_model(view_record_t *view, int32_t block) {
    DrawBlock(view, block, 0);
}

const char *validate_object_models(const void *file, size_t length) {
    const uint8_t *const f = (const uint8_t *)file;
    const uint64_t size = length;
    if (!f || size < OBJECT_FILE_HEADER_BYTES) return Damaged("its %d-byte header runs past the end of the file", 4);
    const int32_t count = (int32_t)U32(f);
    const uint64_t n = count < 0 ? 0 : (uint64_t)count;
    if (OBJECT_FILE_HEADER_BYTES + n * OBJECT_BLOCK_BYTES > size)
        return Damaged("its block count (%d) runs past the end of the file", count);
    for (uint64_t i = 0; i < n; i++) {
        const uint8_t *entry = f + OBJECT_FILE_HEADER_BYTES + OBJECT_BLOCK_BYTES * i;
        const uint32_t vertices = U32(entry), vertex_count = U32(entry + 4);
        // The vertex pass reads whole triples, at most 43 of them.
        uint64_t read = ((uint64_t)vertex_count + 2) / 3 * 3;
        if (read > OBJECT_MODEL_VERTICES) read = OBJECT_MODEL_VERTICES;
        if (vertices > size || vertices + read * OBJECT_VERTEX_BYTES > size)
            return Damaged("block %llu's vertex array (offset %u, %llu vertices read) runs past the end of the file",
                           (unsigned long long)i, vertices, (unsigned long long)read);
        // A list of the special drawers (light points, flares, billboards,
        // sprites) is no packet list: only its header is placed here, the
        // drawers check their items themselves.
        if (object_block_special((int32_t)i)) {
            const uint64_t at = U32(entry + 8);
            if (at + 4 > size)
                return Damaged("block %llu's list header (at byte %llu) runs past the end of the file",
                               (unsigned long long)i, (unsigned long long)at);
            continue;
        }
        if (const char *why = PacketListDamage(f, size, i)) return why;
    }
    return nullptr;
}

void mark_special_object_blocks(const void *objects, int32_t count) {
    memset(g_special.marked, 0, sizeof g_special.marked);
    const uint8_t *o = (const uint8_t *)objects;
    for (int32_t n = 0; o && n < count; n++, o += TRACK_OBJECT_DESCRIPTOR_BYTES) {
        const int32_t model = (int32_t)U32(o), kind = (int32_t)U32(o + 4) % 10, effect = (int32_t)U32(o + 8);
        switch (kind) {
        case 2:                       // light points: the light block (the state's variant, 0) and the flares
            Mark(0);
            Mark(model);
            break;
        case 3: case 4: Mark(model); break;   // billboards, animated blocks
        case 0:                       // models whose effect draws a sprite pair
            if (effect == 5 || effect == 6) Mark((int64_t)model + 1), Mark((int64_t)model + 2);
            break;
        default: break;
        }
    }
}

int32_t object_block_special(int32_t block) {
    return block >= 0 && block < (int32_t)kSpecialMarkBlocks && (g_special.marked[block / 8] >> (block % 8)) & 1;
}

} // extern "C"
