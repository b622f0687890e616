// Car lamps (see the header). A car package's lamp set is checked when the
// package is installed (validate_lamp_set), so every shape, list and index
// read here lies inside the package and every shape fits lamp_screen_table.
// Packets take their room through the frame's primitive-area guard and their
// entries through the ordering-table clamp.
#include "game/render3d/car_lamps.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "frontend/startup.h"
#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/interp/interp_tags.h"
#include "game/race/camera.h"
#include "game/render3d/car_effects.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/view_record.h"
#include "game/ui/afterimage.h"
#include "game/widescreen.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

using render3d::Alloc;
using render3d::Link;
using render3d::LoadVertex;
using render3d::LoadVertexAt;
using render3d::U16;
using render3d::U32;

// Data and control registers are numbered apart: 22 is the colour result GTE_RGB2 as a data
// register but the green far colour GTE_C_GFC as a control register, so the C_ names belong with
// Nubo_GteWriteControl.
enum : uint32_t {
    GTE_RGBC = 6, GTE_OTZ = 7, GTE_IR0 = 8, GTE_IR1 = 9, GTE_IR2 = 10, GTE_IR3 = 11,
    GTE_SXY0 = 12, GTE_SXY2 = 14, GTE_SZ1 = 17, GTE_SZ3 = 19, GTE_RGB2 = 22, GTE_MAC0 = 24,
    GTE_MAC1 = 25, GTE_MAC2 = 26, GTE_MAC3 = 27,
    GTE_C_RFC = 21, GTE_C_GFC = 22, GTE_C_BFC = 23, GTE_C_DQA = 27, GTE_C_DQB = 28,
    GTE_RTPS = 0x180001, GTE_RTPT = 0x280030, GTE_NCLIP = 0x1400006, GTE_AVSZ4 = 0x168002E,
    GTE_DPCS = 0x780010, GTE_MVMVA_RT_TR = 0x480012,
    NOP_WORD = 0x005A4D50,
    ADDITIVE_MODE = 0xE1000220,
    LENS_COLOUR = 0x2E808080,
};
// Limits of the car's depth in camera space: head lamps are drawn from -3784 up and tail lamps up
// to 1999, so a car between the two shows both. HeadLamps repeats 3784 to let its halos start from
// black at this limit; the two must change together.
constexpr int32_t HEAD_NEAR_Z = -3784, TAIL_FAR_Z = 1999;
constexpr int32_t BEACON_ENTRY = 105, FLAME_ENTRY_NEAR = 108, FLAME_ENTRY_FAR = 113;

// The item count is the signed upper half of the list's first word, so 0x00030000 means three
// items. A negative count is read as an empty list.
inline int32_t ListCount(const uint8_t *list) {
    const int32_t n = (int32_t)U32(list) >> 16;
    return n > 0 ? n : 0;
}
// A screen point packs x in the low half and y in the high half. Both are signed, since points
// left of or above the screen are kept for the edge tests.
inline int32_t Sx(uint32_t p) { return (int16_t)(p & 0xFFFF); }
inline int32_t Sy(uint32_t p) { return (int16_t)(p >> 16); }

int32_t Mac0() { return (int32_t)Nubo_GteReadData(GTE_MAC0); }
// Used as a shift count for depths, so one level more halves the distance between a packet's entry
// and its base entry.
int32_t Detail() { return view_record.detail_level & 31; }

// Depth-cues a colour word by IR0 = level towards the far colour.
uint32_t Cue(uint32_t colour, int32_t level) {
    // Level 0 gives the colour itself and 4096 the far colour. With a black far colour, level 2048
    // turns a component of 0x80 into 0x40. The far colour registers must therefore be loaded
    // before the call.
    Nubo_GteWriteData(GTE_IR0, (uint32_t)level);
    Nubo_GteWriteData(GTE_RGBC, colour);
    Nubo_GteCommand(GTE_DPCS);
    return Nubo_GteReadData(GTE_RGB2);
}

// Packet points are written through here so that PGXP is told of each copy by its two addresses
// and its value; a plain assignment would leave that out.
void PutPoint(uint32_t *dst, const uint32_t *src) {
    *dst = *src;
    Nubo_PgxpCopy((uint32_t *)src, dst, *src);
}
// Callers pass an address as identity and a part number that differs between the packets made from
// it.
void Tag(const void *words, uint64_t identity, uint32_t part) {
    if (object_tag != 0) interp_tag_prim(words, identity, part, 0);
}

// One lamp-set shape or quad list: vertices, their count and an item list.
struct Shape {
    const uint8_t *vertices;
    uint32_t count;
    const uint8_t *list;
};
// A missing set or an entry past its end gives a null list. Callers test the list before they use
// the vertices, which lets a short set simply leave out its last lamps.
Shape ShapeOf(const car_lamp_instance &lamp, int entry) {
    const RelocTripleTable *t = lamp.lamp_set;
    if (!t || entry >= t->count) return {nullptr, 0, nullptr};
    return {t->entries[entry].a, t->entries[entry].value, t->entries[entry].b};
}

// The screen table and the drawing state of the car being drawn.
static_assert(sizeof(LampScreenPoint) == LAMP_SAVED_POINT_BYTES, "saved points");
// The lamp colour word has bytes of its own in the car data block, after the
// dimension words the car record takes its size from, and inside what the
// package loader asks of the block.
static_assert(CAR_DATA_LAMP_COLOUR >= CAR_DIM_HEIGHT + 2 && CAR_DATA_LAMP_COLOUR + 4 <= CAR_DATA_BYTES,
              "the lamp colour overlaps other words of the car data block");

// Needed because transform_lamp_points writes to lamp_screen_table alone: the first shape of a
// pair has to be moved here before the second is transformed.
LampScreenPoint g_older[LAMP_SCREEN_POINTS];   // the older shape of a brake streak pair

// One shared buffer: a message returned by validate_lamp_set holds until the next failure
// overwrites it.
char g_why[200];

const char *Damaged(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *Damaged(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(g_why, sizeof g_why, format, args);
    va_end(args);
    return g_why;
}

} // namespace

extern "C" {

car_lamp_instance car_lamp_instances[CAR_LAMP_INSTANCES];
// Filled by draw_car_lamps for one car at a time and read by the drawing routines below, so its
// contents hold for that car's call.
LampState lamp_state;
LampScreenPoint_t lamp_screen_table[LAMP_SCREEN_POINTS];

// Each slot owns four instances. Model word 5 without extra in a mirror view gives slot 2 and
// number 8 + 3 = 11; with extra set the sum 5 wraps to 1 and gives 9, the slot's other pair. The
// separate numbers keep the levels and streak histories of the views apart.
int32_t car_lamp_instance_number(int32_t model_word, int32_t extra, int32_t mirror) {
    const int32_t slot = model_word >> 1;
    if (slot < 0 || slot >= CAR_SLOTS) return -1;
    return 4 * slot + ((2 * ((model_word & 1) + extra) + (mirror & 1)) & 3);
}

// Bits 4 to 11 form h, and the afterimage runs when h is 1 to 7. Value 0x50 gives h = 5, which
// picks row 0 again and also allows brake streaks, as h is above 4.
void set_lamp_mode(int32_t value) {
    const int32_t h = (value >> 4) & 255;
    if ((value & 0xF80) == 0 && h != 0) {
        const int16_t *row = lamp_mode_afterimage_rows[(h - 1) & 3];
        set_movie_flag(1);
        set_movie_params(row[0], row[1], row[2], row[3]);
    } else {
        set_movie_flag(0);
    }
    // Every instance of every slot: the brake streaks start only with it.
    for (car_lamp_instance &lamp : car_lamp_instances) lamp.streak_flag = h > 4 ? 1 : 0;
}

// Projects the vertices three at a time with whatever rotation and translation the GTE holds, so
// callers load those first. Each call overwrites lamp_screen_table from its start; a result needed
// later must be copied out.
void transform_lamp_points(const uint8_t *vertices, int32_t n, int32_t keep_cue) {
    if (n > LAMP_SCREEN_POINTS) n = LAMP_SCREEN_POINTS;
    for (int32_t i = 0; i < n; i += 3) {
        for (int32_t k = 0; k < 3; k++) {
            // The last batch is filled up with zero vertices. For n = 4 the second batch loads
            // vertex 3 and two zeros, and the store loop below keeps one result of it.
            if (i + k < n) LoadVertexAt((uint32_t)k, vertices + (size_t)(i + k) * LAMP_SAVED_POINT_BYTES);
            else LoadVertex((uint32_t)k, 0, 0, 0);
        }
        if (keep_cue) lamp_state.kept_cue = (int32_t)Nubo_GteReadData(GTE_IR0);
        Nubo_GteCommand(GTE_RTPT);
        for (int32_t k = 0; k < 3 && i + k < n; k++) {
            Nubo_GteStoreData(GTE_SXY0 + (uint32_t)k, &lamp_screen_table[i + k].xy);
            lamp_screen_table[i + k].z = (int32_t)Nubo_GteReadData(GTE_SZ1 + (uint32_t)k);
        }
    }
    // This read comes after the last command and decides the value that is kept: the depth cue of
    // the last batch's third vertex.
    if (keep_cue) lamp_state.kept_cue = (int32_t)Nubo_GteReadData(GTE_IR0);
}

} // extern "C"
namespace {

// NCLIP of three screen points, passed when it XOR the mirror mask is positive.
bool Faces(uint32_t a, uint32_t b, uint32_t c) {
    // A point triple without area gives 0, which fails in both kinds of view: 0 is not positive,
    // and 0 XOR 0x80000000 is negative. In a mirror view a result of -500 becomes positive and
    // passes, since mirroring reverses the winding.
    Nubo_GteWriteData(GTE_SXY0, a);
    Nubo_GteWriteData(GTE_SXY0 + 1, b);
    Nubo_GteWriteData(GTE_SXY0 + 2, c);
    Nubo_GteCommand(GTE_NCLIP);
    return (int32_t)((uint32_t)Mac0() ^ lamp_state.mirror_mask) > 0;
}

int32_t ScreenHeight() { return view_screen_height(); }

} // namespace

extern "C" {

// Joins two positions of a lamp shape. Each item is a triangle of rim points with a centre; per
// rim point one quad spans centre and rim of the newer and the older shape. The centres carry the
// two colours and the rims are black, so under additive blending the streak is bright along its
// middle and fades sideways.
void draw_lamp_streaks(const uint8_t *list, const LampScreenPoint *newer, const LampScreenPoint *older,
                       uint32_t newer_colour, uint32_t older_colour, const void *entry) {
    const int32_t n = ListCount(list), margin = widescreen_frame_state.side_margin, height = ScreenHeight();
    const int32_t shift = Detail() + 3;
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *item = list + 4 + 12 * (size_t)i;
        const uint16_t rim[3] = {U16(item), U16(item + 2), U16(item + 4)}, centre = U16(item + 6);
        // One point's depth stands for the whole item. It is held between 1 and the limit instead
        // of being rejected, so a streak close to the camera or far away still gets an entry.
        int32_t depth = newer[centre].z >> shift;
        depth = depth < 1 ? 1 : depth > MODEL_DEPTH_LIMIT ? MODEL_DEPTH_LIMIT : depth;
        if (!Faces(newer[rim[0]].xy, newer[rim[1]].xy, newer[rim[2]].xy)) continue;
        // Counts how many of the six rim points, three from each shape, lie beyond each edge. An
        // item is dropped when all six lie beyond the same edge, as a long streak may cross the
        // screen with both ends outside it.
        int left = 0, right = 0, above = 0, below = 0;
        for (int k = 0; k < 3; k++)
            for (const LampScreenPoint *s : {newer, older}) {
                const int32_t x = Sx(s[rim[k]].xy), y = Sy(s[rim[k]].xy);
                left += x < -margin;
                right += x >= VIEW_SCREEN_WIDTH + margin;
                above += y < 0;
                below += y >= height;
            }
        if (left == 6 || right == 6) continue;
        // The newer shape's first two points choose which edge to test. Nothing is missed: if all
        // six points are above, these two are as well, and if all six are below, neither is above.
        if (Sy(newer[rim[0]].xy) < 0 && Sy(newer[rim[1]].xy) < 0 ? above == 6 : below == 6) continue;
        const int32_t at = lamp_state.base + (int8_t)item[9] + depth;
        // The low two bits of the history entry's address are cleared to make room for the quad
        // number k, 0 to 2.
        const uint64_t part_base = (uint64_t)(uintptr_t)entry & ~(uint64_t)3;
        for (int k = 0; k < 3; k++) {
            uint32_t *w = Alloc(at, 8);
            if (!w) return;
            // The top byte of a packet's first colour word is the GPU command, here a
            // semi-transparent shaded quad, so the colour is masked before it is put in.
            w[0] = (newer_colour & 0xFFFFFF) | 0x3A000000u;
            PutPoint(&w[1], &newer[centre].xy);
            w[2] = 0;
            PutPoint(&w[3], &newer[rim[k]].xy);
            w[4] = older_colour & 0xFFFFFF;
            PutPoint(&w[5], &older[centre].xy);
            w[6] = 0;
            PutPoint(&w[7], &older[rim[k]].xy);
            Tag(w, (uint64_t)(uintptr_t)item, (uint32_t)(part_base | (uint64_t)k));
        }
        // Linked after the quads into the same entry and therefore drawn before them, which puts
        // additive blending in force for the streak.
        if (uint32_t *w = Alloc(at, 1)) w[0] = ADDITIVE_MODE;
    }
}

// Draws textured quads from the points last written to lamp_screen_table. lamp_state.colour must
// already hold the tint together with the command byte 0x2E, because it is copied whole into the
// packet's first word.
void draw_lamp_quads(const uint8_t *list) {
    const int32_t n = ListCount(list), shift = Detail() + 4;
    const LampScreenPoint *s = lamp_screen_table;
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *item = list + 4 + LAMP_QUAD_BYTES * (size_t)i;
        const uint16_t v[4] = {U16(item), U16(item + 2), U16(item + 4), U16(item + 6)};
        if (!Faces(s[v[0]].xy, s[v[1]].xy, s[v[2]].xy)) continue;
        // Two of the shift's bits divide the sum of four depths by four. At detail level 5,
        // corners at depth 4096 give 16384 >> 9 = 32, the same as a halo's 4096 >> 7, so quads and
        // halos sort on one scale.
        const int32_t depth = (s[v[0]].z + s[v[1]].z + s[v[2]].z + s[v[3]].z) >> shift;
        if (depth <= 0 || depth > MODEL_DEPTH_LIMIT) continue;
        uint32_t *w = Alloc(lamp_state.base + (int8_t)item[25] + depth, 9);
        if (!w) return;
        // Colour and texture words alternate with the points: the even words are copied from the
        // item, whose bytes 12 to 23 hold the texture data, and the odd ones are filled by the
        // loop.
        w[0] = lamp_state.colour;
        w[2] = U32(item + 12);
        w[4] = U32(item + 16);
        w[6] = U16(item + 20);
        w[8] = U16(item + 22);
        for (int k = 0; k < 4; k++) PutPoint(&w[1 + 2 * k], &s[v[k]].xy);
        Tag(w, (uint64_t)(uintptr_t)item, 0);
    }
}

// Draws each point as a fan of eight triangles that faces the camera. The point is projected with
// the car's transform, then the ellipse is projected with an unrotated matrix placed at the
// point's camera position, so the halo does not turn with the car.
void draw_lamp_halos(const uint8_t *list) {
    // The first point is repeated as the ninth, so the fan closes by reading ring[t + 1] without
    // wrapping.
    static const int16_t kEllipse[9][2] = {{0, -102}, {90, -72}, {128, 0},  {90, 72},  {0, 102},
                                           {-90, 72}, {-128, 0}, {-90, -72}, {0, -102}};
    const int32_t n = ListCount(list), shift = Detail() + 2;
    MATRIX placed;
    ReadRotTrans(&placed);
    // The ring is moved by 1/64 of the car's camera offset while the bright centre stays on the
    // lamp. A car 640 units to the side has its rings shifted by 10 back towards the view axis.
    const int32_t cx = lamp_state.position.vx / 64, cy = lamp_state.position.vy / 64;
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *point = list + 4 + 8 * (size_t)i;
        // The previous pass left the ellipse's matrix in the GTE, so the car's transform is loaded
        // again for each point.
        SetRotMatrix(&placed);
        SetTransMatrix(&placed);
        LoadVertexAt(0, point);
        Nubo_GteCommand(GTE_RTPS);
        const int32_t z = (int32_t)Nubo_GteReadData(GTE_SZ3);
        if (z < 1 || (z >> shift) > MODEL_DEPTH_LIMIT) continue;
        uint32_t own;
        Nubo_GteStoreData(GTE_SXY2, &own);
        // After RTPS, MAC1 to MAC3 hold the point in camera space, which serves directly as the
        // translation of the ring.
        MATRIX at = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}},
                     {(int32_t)Nubo_GteReadData(GTE_MAC1) - cx, (int32_t)Nubo_GteReadData(GTE_MAC2) - cy,
                      (int32_t)Nubo_GteReadData(GTE_MAC3)}};
        SetRotMatrix(&at);
        SetTransMatrix(&at);
        uint32_t ring[9];
        for (int k = 0; k < 9; k += 3) {
            for (int j = 0; j < 3; j++) LoadVertex((uint32_t)j, kEllipse[k + j][0], kEllipse[k + j][1], 0);
            Nubo_GteCommand(GTE_RTPT);
            for (int j = 0; j < 3; j++) Nubo_GteStoreData(GTE_SXY0 + (uint32_t)j, &ring[k + j]);
        }
        const int32_t entry = lamp_state.base + (int8_t)point[7] + (z >> shift);
        for (int t = 0; t < 8; t++) {
            uint32_t *w = Alloc(entry, 6);
            if (!w) break;
            w[0] = lamp_state.colour;
            PutPoint(&w[1], &own);
            w[2] = 0;
            PutPoint(&w[3], &ring[t]);
            w[4] = 0;
            PutPoint(&w[5], &ring[t + 1]);
            // 8 - t runs from 8 to 1 and fits in four bits, below the point number, so the parts
            // of two halos do not overlap.
            Tag(w, (uint64_t)(uintptr_t)&lamp_state, (uint32_t)(16 * i) | (uint32_t)(8 - t));
        }
        if (uint32_t *w = Alloc(entry, 1)) w[0] = ADDITIVE_MODE;
    }
    // Gives the caller back the transform it had loaded.
    SetRotMatrix(&placed);
    SetTransMatrix(&placed);
}

// Same method as the halos, for one fixed point of the car and a circle of radius 180 in 16
// triangles. It leaves the circle's matrix in the GTE; draw_car_lamps returns straight after the
// call and does not depend on the old one.
void draw_lamp_beacon(car_lamp_instance *lamp) {
    LoadVertex(0, 0, -92, 152);
    Nubo_GteCommand(GTE_RTPS);
    const int32_t depth = (int32_t)Nubo_GteReadData(GTE_SZ3) >> (Detail() + 2);
    if (depth < 0 || depth > MODEL_DEPTH_LIMIT) return;
    uint32_t centre;
    Nubo_GteStoreData(GTE_SXY2, &centre);
    MATRIX at = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}},
                 {(int32_t)Nubo_GteReadData(GTE_MAC1), (int32_t)Nubo_GteReadData(GTE_MAC2),
                  (int32_t)Nubo_GteReadData(GTE_MAC3)}};
    SetRotMatrix(&at);
    SetTransMatrix(&at);
    uint32_t ring[18];
    // Six batches of three give 18 points. The fan uses the first 17, where point 16 is a full
    // turn of 4096 and closes the circle on point 0.
    for (int k = 0; k < 18; k += 3) {
        for (int j = 0; j < 3; j++) {
            const int32_t a = 256 * (k + j);
            LoadVertex((uint32_t)j, 180 * rsin(a) / 4096, -180 * rcos(a) / 4096, 0);
        }
        Nubo_GteCommand(GTE_RTPT);
        for (int j = 0; j < 3; j++) Nubo_GteStoreData(GTE_SXY0 + (uint32_t)j, &ring[k + j]);
    }
    // The level goes into red and green alike, which gives yellow; blue stays 0. The beacon branch
    // of AdvanceLevels ends at 240 + 15 = 255, so the byte mask loses nothing.
    const uint32_t level = (uint32_t)lamp->halo_level & 0xFF;
    for (int t = 0; t < 16; t++) {
        uint32_t *w = Alloc(BEACON_ENTRY + depth, 8);
        if (!w) return;
        // Each triangle brings its own drawing mode in the same packet, so additive blending needs
        // no separate word in the entry.
        w[0] = ADDITIVE_MODE;
        w[1] = NOP_WORD;
        w[2] = 0x32000000u | level << 8 | level;
        PutPoint(&w[3], &centre);
        w[4] = 0;
        PutPoint(&w[5], &ring[t]);
        w[6] = 0;
        PutPoint(&w[7], &ring[t + 1]);
        Tag(w, (uint64_t)(uintptr_t)lamp, (uint32_t)(16 - t));
    }
}

// Moves and draws the sparks as short lines in the car's space, stored with four fraction bits. It
// uses flame[5] as the far colour, so flame_colours must have computed that first, and it leaves
// this far colour loaded.
void draw_flame_sparks(car_spark *sparks, LampState *lamp, int32_t speed) {
    const uint32_t far = lamp->flame[5];
    // The far colour registers have four fraction bits, hence the factor 16.
    Nubo_GteWriteControl(GTE_C_RFC, (far & 0xFF) * 16);
    Nubo_GteWriteControl(GTE_C_GFC, (far >> 8 & 0xFF) * 16);
    Nubo_GteWriteControl(GTE_C_BFC, (far >> 16 & 0xFF) * 16);
    const int32_t r = psx_rand() & 3, shift = Detail() + 2;
    bool reborn = false;
    for (int i = 0; i < CAR_SPARKS; i++) {
        car_spark &s = sparks[i];
        // A spark starts at 4096 and loses 170 per call. After 24 steps it stands at 16, below the
        // limit, and waits to be reborn.
        if (s.life >= 171) {
            s.life -= 170;
        } else {
            // A dead spark comes back on one random value out of four, and at most one per call,
            // which spreads the births over time.
            if (r != 0 || reborn) continue;
            reborn = true;
            // Both offsets run from -256 to 255, and 0 is replaced so that a spark does not fly
            // straight along the axis. The sideways speeds are half the offsets and the backward
            // speed grows with the car's.
            const int32_t m = (psx_rand() & 0x1FF) - 256, t = (psx_rand() & 0x1FF) - 256;
            s.x = (int16_t)(m ? m : 256);
            s.y = (int16_t)(t ? t + 320 : 576);
            s.z = (int16_t)((psx_rand() & 0x7F) - 3120);
            s.velocity_z = (int16_t)(-speed - 160);
            s.velocity_x = (int16_t)(m ? m / 2 : 128);
            s.velocity_y = (int16_t)(t ? t / 2 : 128);
            s.life = 4096;
        }
        // The near colour is black and the level is the remaining life, so a new spark has the
        // full flame colour and fades to black as it ages.
        const uint32_t colour = Cue(0x42000000u, s.life);
        LoadVertex(0, s.x >> 4, s.y >> 4, s.z >> 4);
        // Vertices 1 and 2 are the ends of the line; vertex 0 merely fills the command's third
        // place and its result is not read. The far end lies velocity / 8 away, twice what the
        // spark moves per call.
        LoadVertex(1, s.x >> 4, s.y >> 4, s.z >> 4);
        LoadVertex(2, (s.x + s.velocity_x / 8) >> 4, (s.y + s.velocity_y / 8) >> 4, (s.z + s.velocity_z / 8) >> 4);
        Nubo_GteCommand(GTE_RTPT);
        uint32_t p[2];
        Nubo_GteStoreData(GTE_SXY0 + 1, &p[0]);
        Nubo_GteStoreData(GTE_SXY2, &p[1]);
        const int32_t z = (int32_t)Nubo_GteReadData(GTE_SZ3);
        // The spark moves before the depth test, so one that is out of range keeps flying as well.
        s.x = (int16_t)(s.x + (s.velocity_x >> 4));
        s.y = (int16_t)(s.y + (s.velocity_y >> 4));
        s.z = (int16_t)(s.z + (s.velocity_z >> 4));
        if (z <= 0 || (z >> shift) >= 448) continue;
        uint32_t *w = Alloc(FLAME_ENTRY_NEAR + (z >> shift), 5);
        if (!w) return;
        w[0] = ADDITIVE_MODE;
        w[1] = NOP_WORD;
        w[2] = (colour & 0xFFFFFF) | 0x42000000u;
        PutPoint(&w[3], &p[0]);
        PutPoint(&w[4], &p[1]);
    }
}

// Draws one flame mesh with a colour for each corner, taken from lamp->flame by the indices at
// bytes 8 to 14 of a face. validate_lamp_set has limited these to the six entries of that array.
void draw_flame_quads(const uint8_t *vertices, int32_t count, const uint8_t *list, LampState *lamp) {
    transform_lamp_points(vertices, count, 0);
    const int32_t n = ListCount(list), shift = Detail() + 4;
    const LampScreenPoint *s = lamp_screen_table;
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *face = list + 4 + FLAME_FACE_BYTES * (size_t)i;
        const uint16_t v[4] = {U16(face), U16(face + 2), U16(face + 4), U16(face + 6)};
        const int32_t sum = s[v[0]].z + s[v[1]].z + s[v[2]].z + s[v[3]].z;
        if (sum <= 0 || (sum >> shift) > MODEL_DEPTH_LIMIT) continue;
        Nubo_GteWriteData(GTE_SXY0, s[v[0]].xy);
        Nubo_GteWriteData(GTE_SXY0 + 1, s[v[1]].xy);
        Nubo_GteWriteData(GTE_SXY0 + 2, s[v[2]].xy);
        Nubo_GteCommand(GTE_NCLIP);
        // Faces are dropped when their first three points have no area, whichever way they turn,
        // so the flame shows from both sides.
        if (Mac0() == 0) continue;
        // The car's own depth picks the base: with the car's origin at or behind the camera plane
        // the flame sits five entries lower than otherwise.
        const int32_t entry = (lamp->position.vz < 1 ? FLAME_ENTRY_NEAR : FLAME_ENTRY_FAR) + (sum >> shift);
        uint32_t *w = Alloc(entry, 10);
        if (!w) return;
        w[0] = ADDITIVE_MODE;
        w[1] = NOP_WORD;
        for (int k = 0; k < 4; k++) {
            w[2 + 2 * k] = lamp->flame[U16(face + 8 + 2 * k)] & 0xFFFFFF;
            PutPoint(&w[3 + 2 * k], &s[v[k]].xy);
        }
        // Added after the loop, because the loop writes the first corner's colour to this word
        // without a command byte.
        w[2] |= 0x3A000000u;
        Tag(w, (uint64_t)(uintptr_t)face, 0);
    }
}

// Draws the first quad of the list without looking at the count, which is why validate_lamp_set
// insists on at least one.
void draw_flame_core(const uint8_t *vertices, const uint8_t *core, LampState *lamp) {
    const uint8_t *item = core + 4;
    for (uint32_t k = 0; k < 3; k++) LoadVertexAt(k, vertices + (size_t)U16(item + 2 * k) * LAMP_SAVED_POINT_BYTES);
    Nubo_GteCommand(GTE_RTPT);
    // Tests the triangle of points 0, 1 and 2. The three screen points must be stored before the
    // next projection, which pushes point 0 out of the GTE's queue.
    Nubo_GteCommand(GTE_NCLIP);
    const int32_t first = Mac0();
    uint32_t p[4];
    for (uint32_t k = 0; k < 3; k++) Nubo_GteStoreData(GTE_SXY0 + k, &p[k]);
    LoadVertexAt(0, vertices + (size_t)U16(item + 6) * LAMP_SAVED_POINT_BYTES);
    Nubo_GteCommand(GTE_RTPS);
    // The queue of depths holds four values, so after this fourth projection the average covers
    // all corners.
    Nubo_GteCommand(GTE_AVSZ4);
    const int32_t otz = (int32_t)Nubo_GteReadData(GTE_OTZ);
    // The screen queue now holds points 1, 2 and 3. This half of the quad winds the other way
    // round, hence the opposite sign in the test below; one half facing the viewer is enough to
    // draw the quad.
    Nubo_GteCommand(GTE_NCLIP);
    const int32_t second = Mac0();
    Nubo_GteStoreData(GTE_SXY2, &p[3]);
    const int32_t depth = otz >> Detail();
    if (otz <= 0 || depth >= 448) return;
    const bool faces = (int32_t)((uint32_t)first ^ lamp->mirror_mask) > 0 ||
                       (int32_t)((uint32_t)second ^ lamp->mirror_mask) < 0;
    if (!faces) return;
    // Placed from the general model base with the item's own offset, not from lamp_state.base, so
    // the bias given to draw_car_lamps has no effect here.
    uint32_t *w = Alloc(MODEL_ENTRY_BASE + depth + (int8_t)item[25], 9);
    if (!w) return;
    w[0] = (lamp->flame[5] & 0xFFFFFF) | 0x2E000000u;
    w[2] = U32(item + 12);
    w[4] = U32(item + 16);
    w[6] = U16(item + 20);
    w[8] = U16(item + 22);
    for (int k = 0; k < 4; k++) PutPoint(&w[1 + 2 * k], &p[k]);
    Tag(w, (uint64_t)(uintptr_t)item, 0);
}

// Works out the six flame colours, then draws sparks, flame mesh and core in that order, since all
// three read the colours. It expects the car's rotation in the GTE and changes translation and far
// colour, so the caller loads both anew.
void flame_colours(car_lamp_instance *instance, LampState *lamp) {
    MATRIX placed = lamp->matrix;
    placed.t[0] = lamp->position.vx, placed.t[1] = lamp->position.vy, placed.t[2] = lamp->position.vz;
    SetTransMatrix(&placed);
    const int32_t e = lamp->car ? lamp->car->engine_sound_speed : 0;
    if (!race_paused) {
        // The flame follows the engine value: e = 992 gives 0 and e = 3040 gives 4096, with a
        // flicker of 0 to 15 on top. While paused the last intensity stays, so the flame does not
        // flicker.
        int32_t level = 2 * e - 1984;
        level = level < 0 ? 0 : level > 4096 ? 4096 : level;
        instance->flame_intensity = level + (psx_rand() & 15);
    }
    for (int i = 0; i < (int)FLAME_COLOURS; i++) {
        // Each colour has its own far colour, which must be loaded before its Cue: intensity 0
        // shows the near word, 4096 the far colour.
        SetFarColor(flame_far_colours[i][0], flame_far_colours[i][1], flame_far_colours[i][2]);   // x 16 in the GTE
        lamp->flame[i] = Cue(flame_near_words[i], instance->flame_intensity);
    }
    if (instance->sparks) draw_flame_sparks(instance->sparks, lamp, e / 4);
    // The frame number runs through four meshes in turn, which makes the flame flutter.
    const Shape mesh = ShapeOf(*instance, LAMP_SET_FLAME_MESHES + (ScreenFrame & 3));
    if (mesh.list) draw_flame_quads(mesh.vertices, (int32_t)mesh.count, mesh.list, lamp);
    const Shape core = ShapeOf(*instance, LAMP_SET_FLAME_CORE);
    // The core is shaken by -1 to 2 units in x and y, in a copy of the transform; the depth stays
    // and the plain translation is restored after drawing.
    lamp->jitter[0] = placed.t[0] + (psx_rand() & 3) - 1;
    lamp->jitter[1] = placed.t[1] + (psx_rand() & 3) - 1;
    lamp->jitter[2] = placed.t[2];
    MATRIX jittered = placed;
    for (int k = 0; k < 3; k++) jittered.t[k] = lamp->jitter[k];
    SetRotMatrix(&jittered);
    SetTransMatrix(&jittered);
    if (core.list) draw_flame_core(core.vertices, core.list, lamp);
    SetTransMatrix(&placed);
}

} // extern "C"
namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The levels of one frame (not while paused).
void AdvanceLevels(car_lamp_instance &lamp, int32_t kind, int32_t flags, int32_t speed) {
    const bool on = flags & LAMPS_ON, braking = flags & LAMPS_BRAKING;
    if (kind == CAR_LAMP_BEACON_KIND) {
        if (on) {
            // The beacon brightens with speed at once but dims by at most 4 a frame. At speed 1256
            // the target is 100: a level of 120 drops to 116, and 102 goes straight to 100. The
            // top, 240, is reached at speed 1816.
            const int32_t target = (speed - 856) / 4;
            lamp.tail_level = target > lamp.tail_level ? target : lamp.tail_level - 4 > target ? lamp.tail_level - 4
                                                                                              : target;
            lamp.tail_level = Clamp(lamp.tail_level, 0, 240);
            lamp.halo_level = lamp.tail_level + (psx_rand() & 15);
        } else {
            lamp.tail_level = Clamp(lamp.tail_level - 4, 0, 240);
            lamp.halo_level = lamp.tail_level;
        }
        return;
    }
    int32_t &tail = lamp.tail_level, &brake = lamp.brake_level;
    // From lights on at 128 and 0, braking brings tail (steps of 28) and brake (steps of 60) to
    // 240 together in four frames. Releasing takes eight frames for both, by 14 and 30.
    if (on && braking) {
        tail = tail + 28 < 240 ? tail + 28 : 240;
        brake = brake + 60 < 240 ? brake + 60 : 240;
    } else if (on) {
        tail = tail - 14 > 128 ? tail - 14 : 128;
        brake = brake - 30 > 0 ? brake - 30 : 0;
    } else if (braking) {
        // With the lights off, braking stops at 128, the level the tail lamps have when lit
        // without braking.
        tail = tail + 32 < 128 ? tail + 32 : 128;
        brake = brake + 32 < 128 ? brake + 32 : 128;
    } else {
        tail = tail - 16 > 0 ? tail - 16 : 0;
        brake = brake - 16 > 0 ? brake - 16 : 0;
    }
}

// Draws streaks, lens and halos from a car depth of z. The cue levels run towards the black far
// colour set by draw_car_lamps, so a higher level means a darker lamp.
void HeadLamps(car_lamp_instance &lamp, int32_t z) {
    const int32_t zc = Clamp(z, 0, 4095);
    if (!race_paused) {
        // At z = -3784 both terms are 0 and the level is 4096, black. The halo then brightens
        // until b reaches 512 about 1025 units further on. For a car in front of the camera a
        // random part that grows with depth adds the flicker.
        const int32_t b = z + 3784 < 1026 ? (z + 3784) / 2 : 512;
        const int32_t dim = b + ((psx_rand() & zc) >> 2);
        lamp.halo_level = 4096 - (dim < 3584 ? dim : 3584);
    }
    const Shape head = ShapeOf(lamp, LAMP_SET_HEAD_STREAK);
    if (head.list) {
        // The history below stores these screen points, so a streak shows how the lamps moved on
        // the screen, from the car's motion and the camera's alike.
        transform_lamp_points(head.vertices, (int32_t)head.count, 1);
        if (!race_paused) {
            for (int k = 0; k < lamp.head_count; k++) {
                const int32_t level = lamp.head_levels[k].level;
                lamp.head_levels[k].level = (int16_t)(level + level / 2 < 4096 ? level + level / 2 : 4096);
            }
            if (lamp.head_count < 4) lamp.head_count++;
            // Adding 3 under the mask steps back by one in the ring of four. The newest shape is
            // at head_index and the shape k frames older at head_index + k.
            lamp.head_index = (lamp.head_index + 3) & 3;
            // A car at depth 3584 or more gets 512, the brightest start; one at or behind the
            // camera plane gets 4096 and leaves no visible streak.
            const int32_t i = lamp.head_index, level = 4096 - zc;
            lamp.head_levels[i].level = (int16_t)(level > 512 ? level : 512);
            lamp.head_levels[i].kept_cue = (int16_t)lamp_state.kept_cue;
            if (lamp.head_points[i])
                memcpy(lamp.head_points[i], lamp_screen_table, (size_t)head.count * LAMP_SAVED_POINT_BYTES);
        }
        // A streak needs two shapes, so the first frame after the history was emptied draws none.
        if (lamp.head_count >= 2) {
            uint32_t colour[4];
            for (int k = 0; k < lamp.head_count; k++)
                colour[k] = k == lamp.head_count - 1
                                ? 0
                                : Cue(lamp_state.lamp_colour, lamp.head_levels[(lamp.head_index + k) & 3].level);
            for (int k = 0; k + 1 < lamp.head_count; k++) {
                const int newer = (lamp.head_index + k) & 3, older = (lamp.head_index + k + 1) & 3;
                if (!lamp.head_points[newer] || !lamp.head_points[older]) break;
                // The newest end is taken from the points just projected, not from the stored
                // copy. They differ while paused, when nothing is recorded, and the streak then
                // still starts at the lamps.
                draw_lamp_streaks(head.list,
                                  k == 0 ? lamp_screen_table : (const LampScreenPoint *)lamp.head_points[newer],
                                  (const LampScreenPoint *)lamp.head_points[older], colour[k], colour[k + 1],
                                  &lamp.head_levels[older]);
            }
        }
    }
    const Shape lens = ShapeOf(lamp, LAMP_SET_LENS);
    if (lens.list) {
        transform_lamp_points(lens.vertices, (int32_t)lens.count, 0);
        lamp_state.colour = LENS_COLOUR;
        draw_lamp_quads(lens.list);
    }
    const Shape halos = ShapeOf(lamp, LAMP_SET_HALOS);
    if (halos.list) {
        // The command byte 0x32, a semi-transparent shaded triangle, goes in here because
        // draw_lamp_halos copies this word unchanged into its packets.
        lamp_state.colour = (Cue(lamp_state.lamp_colour, lamp.halo_level) & 0xFFFFFF) | 0x32000000u;
        draw_lamp_halos(halos.list);
    }
}

void TailLamps(car_lamp_instance &lamp) {
    SetRotMatrix(&lamp_state.matrix);
    SetTransMatrix(&lamp_state.matrix);
    // DQA scales the depth cue that the projection leaves in IR0. It has to be set before the
    // transform below, whose kept cue then dims the streak: the nearer the lamps, the larger the
    // cue.
    Nubo_GteWriteControl(GTE_C_DQA, 136);
    const Shape tail = ShapeOf(lamp, LAMP_SET_TAIL_STREAK);
    if (tail.list) {
        transform_lamp_points(tail.vertices, (int32_t)tail.count, 1);
        if (!race_paused) {
            if (lamp.tail_count < 4) lamp.tail_count++;
            lamp.tail_index = (lamp.tail_index + 3) & 3;
            lamp.tail_levels[lamp.tail_index] = (int16_t)lamp.tail_level;
            if (lamp.tail_points[lamp.tail_index])
                memcpy(lamp.tail_points[lamp.tail_index], lamp_screen_table,
                       (size_t)tail.count * LAMP_SAVED_POINT_BYTES);
        }
        if (lamp.tail_count >= 2) {
            // Works on red alone: the level sits in the lowest byte and green and blue are 0, so
            // the results can be passed on as colour words.
            const int32_t r = (int32_t)(Cue((uint32_t)lamp.tail_level & 0xFF, lamp_state.kept_cue) & 0xFF);
            int32_t colour[4];
            colour[0] = r;
            // Each older shape keeps about three quarters. With four shapes and r = 200 the
            // colours are 200, 150, 113 and, for the oldest, 0.
            for (int k = 1; k < lamp.tail_count; k++) colour[k] = colour[k - 1] - colour[k - 1] / 4;
            colour[lamp.tail_count - 1] = 0;
            for (int k = 0; k + 1 < lamp.tail_count && colour[k] >= 1; k++) {
                const int newer = (lamp.tail_index + k) & 3, older = (lamp.tail_index + k + 1) & 3;
                if (!lamp.tail_points[newer] || !lamp.tail_points[older]) break;
                draw_lamp_streaks(tail.list,
                                  k == 0 ? lamp_screen_table : (const LampScreenPoint *)lamp.tail_points[newer],
                                  (const LampScreenPoint *)lamp.tail_points[older], (uint32_t)colour[k],
                                  (uint32_t)colour[k + 1], &lamp.tail_levels[older]);
            }
        }
    }
    const int32_t quads[2] = {LAMP_SET_TAIL_QUADS, LAMP_SET_BRAKE_QUADS};
    const int32_t levels[2] = {lamp.tail_level, lamp.brake_level};
    for (int q = 0; q < 2; q++) {
        const Shape s = ShapeOf(lamp, quads[q]);
        if (!s.list) continue;
        SetRotMatrix(&lamp_state.matrix);
        SetTransMatrix(&lamp_state.matrix);
        transform_lamp_points(s.vertices, (int32_t)s.count, 0);
        // The level becomes a grey tint for the texture: 128 gives 0x2E808080, the same word as
        // LENS_COLOUR, and 240 nearly doubles the brightness.
        lamp_state.colour = (uint32_t)(levels[q] & 0xFF) * 0x010101u | 0x2E000000u;
        draw_lamp_quads(s.list);
    }
}

// Keeps up to eight tail shapes as places on the road, not as screen points, and projects them
// anew each frame, so the trail stays put when the camera moves. streak_state is 0 when idle, 1
// while recording and 2 while fading.
void BrakeStreak(car_lamp_instance &lamp, const int32_t *position, MATRIX *rotation) {
    const Shape tail = ShapeOf(lamp, LAMP_SET_TAIL_STREAK);
    if (!race_paused) {
        // A trail that has stopped recording fades twice as fast.
        const int32_t fall = lamp.streak_state == 2 ? 8 : 4;
        for (int k = 0; k < lamp.brake_count; k++) {
            int16_t &level = lamp.brake_levels[(lamp.brake_index + k) & 7];
            level = (int16_t)(level - fall > 0 ? level - fall : 0);
        }
        // Shapes leave from the oldest end, at most one per frame, so the ring stays in one piece.
        if (lamp.brake_count > 0 && lamp.brake_levels[(lamp.brake_index + lamp.brake_count - 1) & 7] == 0)
            lamp.brake_count--;
        if (lamp.streak_state == 1 && tail.list) {
            MATRIX turn = *rotation;
            // Shapes are stored relative to the place where braking began, which keeps their
            // coordinates within 16 bits.
            for (int k = 0; k < 3; k++) turn.t[k] = (int16_t)(position[k] - lamp.streak_origin[k]);
            SetRotMatrix(&turn);
            SetTransMatrix(&turn);
            lamp.brake_index = (lamp.brake_index + 7) & 7;
            lamp.brake_levels[lamp.brake_index] = (int16_t)lamp.tail_level;
            if (lamp.brake_count < 8) lamp.brake_count++;
            uint8_t *out = lamp.brake_points[lamp.brake_index];
            for (uint32_t v = 0; out && v < tail.count && v < LAMP_SCREEN_POINTS; v++) {
                LoadVertexAt(0, tail.vertices + (size_t)v * LAMP_SAVED_POINT_BYTES);
                // Turns and moves the vertex without projecting it. The result is stored in the
                // layout of a lamp vertex, so transform_lamp_points can read it later like a shape
                // from the package.
                Nubo_GteCommand(GTE_MVMVA_RT_TR);
                const int16_t turned[4] = {(int16_t)Nubo_GteReadData(GTE_MAC1), (int16_t)Nubo_GteReadData(GTE_MAC2),
                                           (int16_t)Nubo_GteReadData(GTE_MAC3), 0};
                memcpy(out + (size_t)v * LAMP_SAVED_POINT_BYTES, turned, sizeof turned);
            }
            // A full ring ends the recording by itself, and the state returns to 0 once the trail
            // is gone. Long braking thus draws separate trails, each with an origin of its own.
            if (lamp.brake_count == 8) lamp.streak_state = 2;
        }
        if (lamp.brake_count == 0 && lamp.streak_state == 2) lamp.streak_state = 0;
    }
    if (lamp.brake_count < 2 || !tail.list) return;
    const ViewPosition &cam = view_record.position;
    // The stored shapes are already turned to the world's axes, so they need just the camera's
    // rotation and the origin's place relative to the camera.
    SVECTOR offset = {(int16_t)(lamp.streak_origin[0] - cam.x), (int16_t)(lamp.streak_origin[1] - cam.y),
                      (int16_t)(lamp.streak_origin[2] - cam.z), 0};
    VECTOR at;
    ApplyMatrix(&view_record.camera_matrix, &offset, &at);
    MATRIX from = view_record.camera_matrix;
    from.t[0] = at.vx, from.t[1] = at.vy, from.t[2] = at.vz;
    SetRotMatrix(&from);
    SetTransMatrix(&from);
    const int32_t n = tail.count < (uint32_t)LAMP_SCREEN_POINTS ? (int32_t)tail.count : (int32_t)LAMP_SCREEN_POINTS;
    for (int k = 0; k + 1 < lamp.brake_count; k++) {
        const int newer = (lamp.brake_index + k) & 7, older = (lamp.brake_index + k + 1) & 7;
        if (!lamp.brake_points[newer] || !lamp.brake_points[older]) break;
        // The order matters: the older shape goes through the shared table first and is copied
        // away, then the newer one stays there for drawing.
        transform_lamp_points(lamp.brake_points[older], n, 0);
        memcpy(g_older, lamp_screen_table, (size_t)n * LAMP_SAVED_POINT_BYTES);
        transform_lamp_points(lamp.brake_points[newer], n, 0);
        // A stored level of 240 gives cue 256, nearly the full lamp colour; 128 gives 2048, half
        // of it; 0 gives 4096, black.
        const uint32_t newer_colour = Cue(lamp_state.lamp_colour, 4096 - 16 * lamp.brake_levels[newer]);
        const uint32_t older_colour = Cue(lamp_state.lamp_colour, 4096 - 16 * lamp.brake_levels[older]);
        draw_lamp_streaks(tail.list, lamp_screen_table, g_older, newer_colour, older_colour,
                          &lamp.brake_levels[older]);
    }
}

} // namespace

extern "C" {

// Chooses the lamp instance, advances its levels, loads the car's transform and then draws flames,
// head lamps, tail lamps and brake trail. lamp_state must be complete before the drawing calls,
// which take base entry, mirror mask and colours from it.
void draw_car_lamps(car_record *car, const int32_t *position, MATRIX *matrix, MATRIX *rotation, int32_t lamp_word,
                    int32_t lamp_flags, int32_t bias) {
    if (!car) return;
    // extra is 1 when the lamp word and the model word differ in their lowest bit, which leads to
    // the slot's other pair of instances.
    const int32_t model_word = car->model_set, extra = (lamp_word - model_word) & 1;
    const int32_t number = car_lamp_instance_number(model_word, extra, view_record.mirror_flag);
    if (number < 0) return;
    car_lamp_instance &lamp = car_lamp_instances[number];
    const uint8_t *spec = car_spec[number / 4];
    if (!lamp.lamp_set || !spec) return;
    const int32_t kind = spec[CAR_DATA_LAMP_KIND];
    lamp_state.car = car;
    lamp_state.flags = lamp_flags;
    lamp_state.mirror_mask = view_record.mirror_flag ? 0x80000000u : 0;
    lamp_state.base = MODEL_ENTRY_BASE + bias;
    lamp_state.lamp_colour = U32(spec + CAR_DATA_LAMP_COLOUR);
    if (!race_paused) AdvanceLevels(lamp, kind, lamp_flags, car->speed);

    const bool on = lamp_flags & LAMPS_ON, braking = lamp_flags & LAMPS_BRAKING;
    if (!position || !on) {
        // Empties the histories, so that no streak is drawn across the time when the car was
        // absent or its lights were off. With a position given, drawing goes on: the tail and
        // brake lamps may still be glowing.
        lamp.head_count = lamp.tail_count = lamp.brake_count = 0;
        lamp.streak_state = 0;
        if (!position) return;
    }
    const ViewPosition &cam = view_record.position;
    SVECTOR offset = {(int16_t)(position[0] - cam.x), (int16_t)(position[1] - cam.y), (int16_t)(position[2] - cam.z),
                      0};
    ApplyMatrix(&view_record.camera_matrix, &offset, &lamp_state.position);
    // Joins the caller's rotation with the car's place in camera space. The copy is kept because
    // flames and the brake trail replace the transform in the GTE.
    lamp_state.matrix = *matrix;
    lamp_state.matrix.t[0] = lamp_state.position.vx;
    lamp_state.matrix.t[1] = lamp_state.position.vy;
    lamp_state.matrix.t[2] = lamp_state.position.vz;
    SetRotMatrix(&lamp_state.matrix);
    SetTransMatrix(&lamp_state.matrix);

    // In this mode the beacon is all that such a car shows; other modes draw its ordinary lamps.
    if (kind == CAR_LAMP_BEACON_KIND && GameModeType == 0) {
        if (lamp.halo_level != 0) draw_lamp_beacon(&lamp);
        return;
    }
    // Recording while braking with streaks allowed; any other frame ends it.
    if (lamp.streak_flag && on && braking) {
        // Recording starts from the idle state alone, so a trail that is still fading has to end
        // before a new origin is taken.
        if (lamp.streak_state == 0) {
            lamp.streak_state = 1;
            memcpy(lamp.streak_origin, position, sizeof lamp.streak_origin);
        }
    } else if (lamp.streak_state == 1) {
        lamp.streak_state = 2;
    }
    if (kind == CAR_LAMP_SPARK_KIND && (GameModeType == 0 || GameModeType == 6) && current_view != 6) {
        flame_colours(&lamp, &lamp_state);
        SetRotMatrix(&lamp_state.matrix);
        SetTransMatrix(&lamp_state.matrix);
    }
    // The flames leave another far colour behind. Head, tail and brake lamps dim towards the far
    // colour, so it must be black from here on.
    SetFarColor(0, 0, 0);
    Nubo_GteWriteControl(GTE_C_DQB, 0);
    const int32_t z = lamp_state.position.vz;
    if (on && z >= HEAD_NEAR_Z) HeadLamps(lamp, z);
    else if (on) lamp.head_count = 0;
    // Too far off for tail lamps: their history is dropped and a recording trail turns to fading.
    if (z > TAIL_FAR_Z) {
        lamp.tail_count = 0;
        if (lamp.streak_state == 1) lamp.streak_state = 2;
    } else {
        TailLamps(lamp);
    }
    // Also called when nothing is being recorded, since a remaining trail has to fade and lose its
    // shapes.
    if (lamp.streak_state != 0 || lamp.brake_count != 0) BrakeStreak(lamp, position, rotation);
    Nubo_GteWriteControl(GTE_C_DQA, 136);
}

// ---- the check of a loaded lamp set ---------------------------------------------------------------

const char *validate_lamp_set(const RelocTripleTable *set, const void *start, size_t length) {
    const uint8_t *const lo = (const uint8_t *)start, *const hi = lo + length;
    if (!set) return Damaged("its table is missing");
    // Compares the bytes left with the bytes wanted instead of adding to the pointer, so a huge
    // size cannot wrap round and pass. A null pointer fails.
    auto inside = [&](const uint8_t *p, uint64_t bytes) {
        return p && p >= lo && p <= hi && (uint64_t)(hi - p) >= bytes;
    };
    // A list: its header and `item` bytes per item inside, every u16 index
    // at the given offsets below `limit`.
    auto list = [&](int e, const uint8_t *l, uint64_t item, std::initializer_list<int> at, uint32_t limit,
                    const char *what) -> const char * {
        // The header has to be inside before ListCount may read the number of items from it.
        if (!inside(l, 4)) return Damaged("entry %d's %s header", e, what);
        const int32_t n = ListCount(l);
        if (!inside(l + 4, (uint64_t)n * item)) return Damaged("entry %d's %s (%d items)", e, what, (int)n);
        for (int32_t i = 0; i < n; i++)
            for (int o : at) {
                const uint32_t v = U16(l + 4 + (uint64_t)i * item + (uint64_t)o);
                if (v >= limit) return Damaged("entry %d's %s item %d: index %u", e, what, (int)i, v);
            }
        return nullptr;
    };
    const int64_t count = set->count;
    // Entries past the last flame mesh are not checked. A shorter set passes, as ShapeOf gives an
    // empty shape for what it lacks.
    for (int64_t e = 0; e < count && e <= LAMP_SET_FLAME_MESHES + 3; e++) {
        const RelocTriple &t = set->entries[e];
        const int i = (int)e;
        // Halo items carry their own coordinates in 8 bytes and use no vertex array, so there are
        // no indices to check.
        if (e == LAMP_SET_HALOS) {
            if (const char *why = list(i, t.b, 8, {}, 0, "halo points")) return why;
            continue;
        }
        if (e == LAMP_SET_UNUSED) continue;
        // The flame core is free of the vertex limit because draw_flame_core loads its points
        // straight from the package and does not fill lamp_screen_table.
        const bool shape = e != LAMP_SET_FLAME_CORE;
        if (shape && t.value > LAMP_SCREEN_POINTS) return Damaged("entry %d's vertex count (%u)", i, t.value);
        if (!inside(t.a, (uint64_t)t.value * LAMP_SAVED_POINT_BYTES))
            return Damaged("entry %d's vertex array (%u vertices)", i, t.value);
        const char *why = nullptr;
        switch (e) {
        case LAMP_SET_HEAD_STREAK:
        case LAMP_SET_TAIL_STREAK:
            why = list(i, t.b, 12, {0, 2, 4, 6}, t.value, "streak items");
            break;
        case LAMP_SET_LENS:
        case LAMP_SET_BRAKE_QUADS:
        case LAMP_SET_TAIL_QUADS:
            why = list(i, t.b, LAMP_QUAD_BYTES, {0, 2, 4, 6}, t.value, "lamp quads");
            break;
        case LAMP_SET_FLAME_CORE:
            why = list(i, t.b, LAMP_QUAD_BYTES, {0, 2, 4, 6}, t.value, "flame core");
            if (!why && ListCount(t.b) < 1) why = Damaged("entry %d's flame core (no quad)", i);
            break;
        default:
            why = list(i, t.b, FLAME_FACE_BYTES, {0, 2, 4, 6}, t.value, "flame faces");
            // A second pass over the same list checks the four colour indices, which have a limit
            // of their own: they select from the six flame colours, not from the vertices.
            if (!why) why = list(i, t.b, FLAME_FACE_BYTES, {8, 10, 12, 14}, FLAME_COLOURS, "flame faces' colour");
            break;
        }
        if (why) return why;
    }
    return nullptr;
}

} // extern "C"
