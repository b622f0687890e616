// Lit block models (see the header). A model is checked once when it is
// loaded; drawing an accepted model reads only inside it. Every packet takes
// its room through the frame's primitive-area guard and its entry through
// the ordering-table clamp.
#include "game/render3d/lit_model.h"

#include <stdarg.h>
#include <stdio.h>

#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

using render3d::Link;
using render3d::LoadVector;
using render3d::U16;
using render3d::U32;

enum : uint32_t {
    GTE_RGBC = 6, GTE_OTZ = 7, GTE_IR1 = 9, GTE_IR2 = 10, GTE_IR3 = 11,
    GTE_SXY0 = 12, GTE_SXY2 = 14, GTE_RGB0 = 20, GTE_RGB2 = 22, GTE_MAC0 = 24,
    GTE_RTPS = 0x180001, GTE_RTPT = 0x280030, GTE_NCLIP = 0x1400006,
    GTE_AVSZ3 = 0x158002D, GTE_AVSZ4 = 0x168002E,
    GTE_SQR = 0xA80428, GTE_CC = 0x138041C, GTE_NCCS = 0x108041B, GTE_NCCT = 0x118043F,
    GTE_ROTATION_TIMES_IR = 0x49E012,
    REFLECT_RGBC = 0x808080,
    CMD_GT3 = 0x34, CMD_GT4 = 0x3C,
    SCREEN_WIDTH = 320, HEIGHT_JAPANESE = 480, HEIGHT_EUROPEAN = 512,
    // Of a block header's 12 bytes only the words at 0 and 8 are read, both as byte offsets from
    // the start of the model.
    MODEL_HEADER_BYTES = 4, BLOCK_HEADER_BYTES = 12, BLOCK_VERTICES = 0, BLOCK_PACKETS = 8,
    ROW_BYTES = render3d::kVectorRowBytes,
    ENTRY_BASE = 128,
};
// Light matrix times vector register 0, 1 or 2, with negative results held at 0. Without that
// limit a normal facing away from a light would turn bright once Glossy squares its intensity.
constexpr uint32_t kLightTimesVector[3] = {0x4A6412, 0x4AE412, 0x4B6412};
constexpr uint32_t kRotationTimesVector[3] = {0x486012, 0x48E012, 0x496012};

// How one mode's items are read and how large its packet is. An item starts with its u16 vertex
// indices, and the normal indices follow directly; the drawer and the validator both take their
// steps from this record.
struct ModeShape {
    uint8_t item_bytes;      // 0: not a lit mode
    uint8_t packet_words;
    uint8_t corners;
    uint8_t normals;         // normal indices after the vertex indices
    uint8_t bias_byte;
};

// The single source of item sizes for draw_lit_block and validate_lit_model, which must walk a
// list in the same steps. A reflecting triangle, for example, has six indices in bytes 0 to 11,
// its depth bias in byte 17 and the next item 20 bytes on.
ModeShape Shape(uint32_t mode) {
    switch (mode) {
    case LIT_MODE_REFLECT_TRIANGLE: return {20, 9, 3, 3, 17};
    case LIT_MODE_REFLECT_QUAD: return {24, 12, 4, 4, 21};
    case LIT_MODE_NORMAL_QUAD: return {24, 8, 4, 4, 21};
    case LIT_MODE_GLOSSY_QUAD: return {36, 12, 4, 4, 33};
    case LIT_MODE_GLOSSY_FLAT: return {36, 9, 4, 1, 33};
    default: return {0, 0, 0, 0, 0};
    }
}

// One buffer shared by every refusal: a returned message holds until the next one is written, and
// text beyond 159 characters is cut.
char g_why[160];

const char *Damaged(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(g_why, sizeof g_why, format, args);
    va_end(args);
    return g_why;
}

int32_t Mac0() { return (int32_t)Nubo_GteReadData(GTE_MAC0); }

int32_t ScreenHeight() { return region_id == 1 ? HEIGHT_JAPANESE : HEIGHT_EUROPEAN; }

// 1 unless every point lies beyond the same border.
bool OnScreen(const uint32_t *points, int corners) {
    const int32_t height = ScreenHeight();
    int left = 0, right = 0, above = 0, below = 0;
    for (int i = 0; i < corners; i++) {
        const int32_t x = (int16_t)(points[i] & 0xFFFF), y = (int16_t)(points[i] >> 16);
        left += x < 0;
        right += x >= (int32_t)SCREEN_WIDTH;
        above += y < 0;
        below += y >= height;
    }
    // Points beyond different borders keep the item, since it may still cross the screen: a
    // triangle with x at -10, -5 and 330 counts 2 left and 1 right and is kept. The right and
    // lower limits are exclusive, so x = 320 is already outside.
    return !(left == corners || right == corners || above == corners || below == corners);
}

// The glossy colour of the normals in vector registers 0..count-1: the
// light's intensity to the fourth power through the colour matrix, times
// RGBC (loaded); the colours land in the RGB FIFO.
void Glossy(uint32_t count) {
    // Each squaring drops 12 fraction bits: an intensity of 2048 (a half) becomes 1024, then 256
    // (a sixteenth), which narrows the highlight. GTE_CC also adds the back colour and pushes one
    // colour, so after a single pass the newest result is in RGB2.
    for (uint32_t i = 0; i < count; i++) {
        Nubo_GteCommand(kLightTimesVector[i]);
        Nubo_GteCommand(GTE_SQR);
        Nubo_GteCommand(GTE_SQR);
        Nubo_GteCommand(GTE_CC);
    }
}

// Maps -limit..limit-1 onto 0..127 and holds values outside at the ends. With limit 4096 and shift
// 6, -4096 gives 0, 0 gives 64 and 4095 gives 63 + 64 = 127.
int32_t ReflectCoordinate(int32_t ir, int32_t limit, int shift) {
    if (ir < -limit) return 0;
    if (ir >= limit) return 127;
    return (ir >> shift) + 64;
}

// The reflection coordinate (u | v << 8) of the normal in vector register
// `slot`, turned by the GTE rotation.
uint32_t ReflectUv(uint32_t slot) {
    Nubo_GteCommand(kRotationTimesVector[slot]);
    const int32_t x = (int16_t)Nubo_GteReadData(GTE_IR1), y = (int16_t)Nubo_GteReadData(GTE_IR2);
    // y has twice the range of x because draw_lit_model doubles the second row of the rotation; a
    // y of 2048 gives 16 + 64 = 80.
    return (uint32_t)ReflectCoordinate(x, 4096, 6) | (uint32_t)ReflectCoordinate(y, 8192, 7) << 8;
}

// Draws one item; false when the primitive area is full.
bool DrawItem(uint32_t mode, const ModeShape &shape, const uint8_t *item, const uint8_t *rows) {
    uint16_t v[4], n[4];
    for (int k = 0; k < shape.corners; k++) v[k] = U16(item + 2 * k);
    const uint8_t *normal_at = item + 2 * shape.corners;
    for (int k = 0; k < shape.normals; k++) n[k] = U16(normal_at + 2 * k);
    for (uint32_t k = 0; k < 3; k++) LoadVector(k, rows, v[k]);
    Nubo_GteCommand(GTE_RTPT);
    Nubo_GteCommand(GTE_NCLIP);
    const int32_t first = Mac0();
    uint32_t *const p = lit_screen_points;
    // The three points are stored now because projecting a fourth corner shifts the screen FIFO
    // and pushes the first one out.
    for (uint32_t k = 0; k < 3; k++) Nubo_GteStoreData(GTE_SXY0 + k, &p[k]);
    bool faces = first > 0;
    // The average of the first three depths has to be taken before the fourth corner enters the
    // depth FIFO. The reflecting quad waits instead and averages all four below.
    if (mode != LIT_MODE_REFLECT_QUAD) Nubo_GteCommand(GTE_AVSZ3);
    int32_t otz = (int32_t)Nubo_GteReadData(GTE_OTZ);
    if (shape.corners == 4) {
        LoadVector(0, rows, v[3]);
        Nubo_GteCommand(GTE_RTPS);
        Nubo_GteCommand(GTE_NCLIP);
        // The FIFO now holds corners 1, 2 and 3, which wind the opposite way to 0, 1 and 2, so
        // here a negative area faces the viewer. A quad is kept when either half does.
        faces = faces || Mac0() < 0;
        Nubo_GteStoreData(GTE_SXY2, &p[3]);
        if (mode == LIT_MODE_REFLECT_QUAD) {
            Nubo_GteCommand(GTE_AVSZ4);
            otz = (int32_t)Nubo_GteReadData(GTE_OTZ);
        }
    }
    // A culled item returns true, as false would end the whole block.
    if (!faces) return true;
    // A higher detail level packs the depths into fewer entries: an OTZ of 640 gives 20 at level 5
    // and 10 at level 6. The range test comes before the item's bias is added.
    const int32_t depth = otz >> (view_record.detail_level & 31);
    if (depth < 1 || depth > LIT_DEPTH_LAST) return true;
    if (shape.corners == 4 ? !quad_on_screen() : !OnScreen(p, 3)) return true;

    // Room is taken only after all the culling, so rejected items use none of the primitive area.
    uint8_t *const at = (uint8_t *)prim_alloc(sizeof(P_TAG) + 4u * shape.packet_words);
    if (!at) return false;
    uint32_t *const w = (uint32_t *)((P_TAG *)at + 1);
    // Word positions of the screen points and the colours in each packet form.
    static const uint8_t kGt[4] = {1, 4, 7, 10}, kG4[4] = {1, 3, 5, 7}, kFt4[4] = {1, 3, 5, 7};
    // Screen points lie three words apart where each corner has colour, point and texture words,
    // and two apart where one of those is missing.
    const uint8_t *xy = mode == LIT_MODE_NORMAL_QUAD ? kG4 : mode == LIT_MODE_GLOSSY_FLAT ? kFt4 : kGt;
    for (int k = 0; k < shape.corners; k++) {
        w[xy[k]] = p[k];
        Nubo_PgxpCopy(&p[k], &w[xy[k]], p[k]);
    }

    uint32_t colour[4] = {0, 0, 0, 0};
    switch (mode) {
    case LIT_MODE_REFLECT_TRIANGLE:
    case LIT_MODE_REFLECT_QUAD: {
        uint32_t uv[4];
        for (uint32_t k = 0; k < shape.normals; k++) {
            // There are only three vector registers, so the fourth normal reuses slot 0.
            const uint32_t slot = k < 3 ? k : 0;
            LoadVector(slot, rows, n[k]);
            uv[k] = ReflectUv(slot);
        }
        Nubo_GteWriteData(GTE_RGBC, REFLECT_RGBC);
        // Loaded again because a quad's fourth normal has replaced the first in slot 0.
        for (uint32_t k = 0; k < 3; k++) LoadVector(k, rows, n[k]);
        Glossy(3);
        // These must be read before the fourth corner is lit, which moves every colour in the FIFO
        // along by one.
        for (uint32_t k = 0; k < 3; k++) colour[k] = Nubo_GteReadData(GTE_RGB0 + k);
        if (shape.corners == 4) {
            LoadVector(0, rows, n[3]);
            Glossy(1);
            colour[3] = Nubo_GteReadData(GTE_RGB2);
        }
        // The upper halves of the first two texture words carry the CLUT and the texture page for
        // the whole packet.
        uv[0] |= (uint32_t)LIT_REFLECTION_CLUT << 16;
        uv[1] |= (uint32_t)LIT_REFLECTION_PAGE << 16;
        const uint32_t command = shape.corners == 4 ? CMD_GT4 : CMD_GT3;
        for (int k = 0; k < shape.corners; k++) {
            w[3 * k] = colour[k] & 0xFFFFFF;
            w[3 * k + 2] = uv[k];
        }
        // REFLECT_RGBC has a zero top byte, so the GP0 command is added here; the other modes
        // bring theirs in the item's colour word.
        w[0] |= command << 24;
        break;
    }
    case LIT_MODE_NORMAL_QUAD: {
        // The GTE copies the top byte of RGBC into each colour it produces, so the item's own GP0
        // command arrives in word 0 with the first colour.
        Nubo_GteWriteData(GTE_RGBC, U32(item + 16));
        for (uint32_t k = 0; k < 3; k++) LoadVector(k, rows, n[k]);
        Nubo_GteCommand(GTE_NCCT);
        for (uint32_t k = 0; k < 3; k++) colour[k] = Nubo_GteReadData(GTE_RGB0 + k);
        LoadVector(0, rows, n[3]);
        Nubo_GteCommand(GTE_NCCS);
        colour[3] = Nubo_GteReadData(GTE_RGB2);
        for (int k = 0; k < 4; k++) w[2 * k] = colour[k];
        break;
    }
    case LIT_MODE_GLOSSY_QUAD: {
        Nubo_GteWriteData(GTE_RGBC, U32(item + 16));
        for (uint32_t k = 0; k < 3; k++) LoadVector(k, rows, n[k]);
        Glossy(3);
        for (uint32_t k = 0; k < 3; k++) colour[k] = Nubo_GteReadData(GTE_RGB0 + k);
        LoadVector(0, rows, n[3]);
        Glossy(1);
        colour[3] = Nubo_GteReadData(GTE_RGB2);
        // The first two are full words, holding the CLUT and page above their coordinates; the
        // last two are coordinates alone.
        const uint32_t tex[4] = {U32(item + 20), U32(item + 24), U16(item + 28), U16(item + 30)};
        for (int k = 0; k < 4; k++) {
            w[3 * k] = k == 0 ? colour[k] : colour[k] & 0xFFFFFF;
            w[3 * k + 2] = tex[k];
        }
        break;
    }
    case LIT_MODE_GLOSSY_FLAT: {
        Nubo_GteWriteData(GTE_RGBC, U32(item + 16));
        // One normal lights the whole quad, so the packet has a single colour word and the texture
        // words move up to 2, 4, 6 and 8.
        LoadVector(0, rows, n[0]);
        Glossy(1);
        w[0] = Nubo_GteReadData(GTE_RGB2);
        w[2] = U32(item + 20);
        w[4] = U32(item + 24);
        w[6] = U16(item + 28);
        w[8] = U16(item + 30);
        break;
    }
    default: break;
    }
    // The bias is a signed byte that shifts an item against its neighbours: depth 20 with a bias
    // of -2 goes to entry 128 + 20 - 2 = 146. Linking comes last, when the packet's words are
    // filled.
    Link(at, ENTRY_BASE + depth + (int8_t)item[shape.bias_byte], shape.packet_words);
    if (object_tag != 0) interp_tag_prim(w, (uint64_t)(uintptr_t)item, 0, 0);
    return true;
}

} // namespace

extern "C" {

const uint8_t *extra_model;
size_t extra_model_bytes;
// Each row is one light's direction in 4096ths. The first is longer than a unit (3072 times the
// root of 3, about 5321), so normals facing it are lit beyond full.
const MATRIX lit_model_lights = {{{3072, -3072, -3072}, {-2457, -2457, -2457}, {0, 0, -4096}}, {0, 0, 0}};
// Scratch for the item being drawn, overwritten by each one; a triangle sets only the first three,
// so quad_on_screen has meaning only after a quad's four are stored.
uint32_t lit_screen_points[4];

int32_t quad_on_screen(void) { return OnScreen(lit_screen_points, 4) ? 1 : 0; }

// Only the model pointer and block number are checked here. Offsets, counts and indices are
// followed as they stand, so the model must have passed validate_lit_model first.
void draw_lit_block(const uint8_t *model, int32_t n) {
    if (!model || n < 0 || n >= (int32_t)U32(model)) return;
    const uint8_t *header = model + MODEL_HEADER_BYTES + (size_t)n * BLOCK_HEADER_BYTES;
    const uint8_t *rows = model + U32(header + BLOCK_VERTICES);
    const uint8_t *at = model + U32(header + BLOCK_PACKETS);
    for (;;) {
        const uint32_t word = U32(at);
        if (word == 0) return;
        // A group word has the mode in its low half and a signed item count in its high half:
        // 0x000C above the mode means 12 items. A zero or negative count draws nothing and the
        // walk goes on to the next word.
        const uint32_t mode = word & 0xFFFF;
        const ModeShape shape = Shape(mode);
        if (shape.item_bytes == 0) return;   // an unlisted mode ends the walk
        const int32_t items = (int16_t)(word >> 16);
        at += 4;
        for (int32_t i = 0; i < items; i++, at += shape.item_bytes)
            if (!DrawItem(mode, shape, at, rows)) return;
    }
}

// Turning the lights into the model's frame once lets every normal be used as stored. The colour
// matrix and back colour are not set here, so the GTE must already hold them.
void draw_lit_model(const int32_t *position, const MATRIX *rotation) {
    // The lights in the model's frame: lit_model_lights x rotation, a column
    // at a time on the GTE.
    MATRIX lights = lit_model_lights;
    // The rotation registers are borrowed for the left factor of the product and get the model's
    // own rotation further down.
    SetRotMatrix(&lights);
    MATRIX turned = {};
    // Column j of the rotation goes in through IR1 to IR3 and the product's column j comes back in
    // the same registers, so all three are written anew each time.
    for (int j = 0; j < 3; j++) {
        Nubo_GteWriteData(GTE_IR1, (uint32_t)(int32_t)rotation->m[0][j]);
        Nubo_GteWriteData(GTE_IR2, (uint32_t)(int32_t)rotation->m[1][j]);
        Nubo_GteWriteData(GTE_IR3, (uint32_t)(int32_t)rotation->m[2][j]);
        Nubo_GteCommand(GTE_ROTATION_TIMES_IR);
        turned.m[0][j] = (int16_t)Nubo_GteReadData(GTE_IR1);
        turned.m[1][j] = (int16_t)Nubo_GteReadData(GTE_IR2);
        turned.m[2][j] = (int16_t)Nubo_GteReadData(GTE_IR3);
    }
    SetLightMatrix(&turned);
    // The tall screen: the second row doubled.
    MATRIX placed = *rotation;
    // This is done on a copy, after the lights are worked out, so the stretch does not bend the
    // lighting. The translation is taken as given and is not doubled.
    for (int j = 0; j < 3; j++) placed.m[1][j] = (int16_t)(2 * placed.m[1][j]);
    placed.t[0] = position[0];
    placed.t[1] = position[1];
    placed.t[2] = position[2];
    SetRotMatrix(&placed);
    SetTransMatrix(&placed);
    draw_lit_block(extra_model, 0);
}

// Follows the same walk as draw_lit_block and returns null for an accepted model, otherwise the
// reason. Sizes and offsets are kept in 64 bits so that a sum near the 32-bit limit cannot wrap
// past a check.
const char *validate_lit_model(const void *block, size_t length) {
    const uint8_t *const model = (const uint8_t *)block;
    const uint64_t size = length;
    if (!model || size < MODEL_HEADER_BYTES)
        return Damaged("block count lies past the model's %llu bytes", (unsigned long long)size);
    const int32_t n = (int32_t)U32(model);
    // A count above the signed range turns negative and fails the first test. Two blocks need at
    // least 4 + 2 x 12 = 28 bytes.
    if (n < 1 || MODEL_HEADER_BYTES + (uint64_t)n * BLOCK_HEADER_BYTES > size)
        return Damaged("block count (%d) does not fit in its %llu bytes", (int)n, (unsigned long long)size);
    for (int32_t b = 0; b < n; b++) {
        const uint8_t *const header = model + MODEL_HEADER_BYTES + (size_t)b * BLOCK_HEADER_BYTES;
        const uint64_t rows = U32(header + BLOCK_VERTICES), list = U32(header + BLOCK_PACKETS);
        if (rows >= size)
            return Damaged("block %d's vertex table offset (%llu) lies past its %llu bytes", (int)b,
                           (unsigned long long)rows, (unsigned long long)size);
        if (list >= size)
            return Damaged("block %d's packet list offset (%llu) lies past its %llu bytes", (int)b,
                           (unsigned long long)list, (unsigned long long)size);
        // The table has no stored length, so whole rows up to the model's end count: 1000 bytes
        // with an offset of 200 allow indices 0 to 99.
        const uint64_t row_count = (size - rows) / ROW_BYTES;
        uint64_t at = list;
        for (int32_t group = 0;; group++) {
            if (at + 4 > size)
                return Damaged("block %d's packet list runs past its %llu bytes at group %d", (int)b,
                               (unsigned long long)size, (int)group);
            const uint32_t word = U32(model + at);
            if (word == 0) break;
            const ModeShape shape = Shape(word & 0xFFFF);
            if (shape.item_bytes == 0) break;   // drawing stops here
            // Negative counts are taken as none, matching the draw loop, which would not run for
            // them.
            const int32_t count = (int16_t)(word >> 16);
            const uint32_t items = count > 0 ? (uint32_t)count : 0;
            at += 4;
            // The whole run is measured before an index in it is read.
            if (at + (uint64_t)items * shape.item_bytes > size)
                return Damaged("block %d, group %d: %u items of mode %u run past its %llu bytes", (int)b, (int)group,
                               items, word & 0xFFFF, (unsigned long long)size);
            for (uint32_t i = 0; i < items; i++, at += shape.item_bytes) {
                const uint8_t *item = model + at;
                // Vertex and normal indices are adjacent and point into the same row table, so one
                // loop and one limit cover both.
                for (int k = 0; k < shape.corners + shape.normals; k++) {
                    const uint32_t index = U16(item + 2 * k);
                    if (index >= row_count)
                        return Damaged("block %d, group %d, item %u: %s %u lies outside the model's %llu bytes",
                                       (int)b, (int)group, i, k < shape.corners ? "vertex" : "normal", index,
                                       (unsigned long long)size);
                }
            }
        }
    }
    return nullptr;
}

} // extern "C"
