// The course backdrop (see the header). A model is checked once when the
// course is installed; drawing an accepted model reads only inside it. Every
// packet takes its room through the frame's primitive-area guard and its
// entry through the ordering-table clamp.
#include "game/render3d/course_backdrop.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "game/core/course_install.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/course.h"
#include "game/race/small_routines.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

using render3d::Link;
using render3d::LoadVector;
using render3d::U32;

// Tunnels: a ramp of four segments into and out of each.
constexpr CourseListPair kFadeCourse0[] = {{0, 0},    {226, 0}, {230, 4096}, {317, 4096}, {321, 0},
                                           {470, 0},  {474, 4096}, {480, 4096}, {484, 0}, {4096, 0}};
// A pair fixes the level at its segment and course_fade_level interpolates between neighbours:
// here the level climbs from 0 at segment 209 to 4096 at 213, 1024 a segment, and falls again from
// 242 to 246.
constexpr CourseListPair kFadeCourse1[] = {{0, 0},    {209, 0}, {213, 4096}, {242, 4096}, {246, 0},
                                           {501, 0},  {505, 4096}, {512, 4096}, {516, 0}, {4096, 0}};
constexpr CourseListPair kFadeCourse6[] = {{0, 0}, {232, 0}, {236, 4096}, {273, 4096}, {277, 0}, {4096, 0}};

// These lists are steps, not ramps: a count holds up to and including its segment. Here segments
// up to 228 use 3 blocks, 229 to 508 use 2, and later ones 3 again.
constexpr CourseListPair kBlocksCourse1[] = {{228, 3}, {508, 2}, {4096, 3}};
constexpr CourseListPair kBlocksCourse2[] = {{94, 2}, {436, 3}, {4096, 2}};
constexpr CourseListPair kBlocksCourse3[] = {{90, 2}, {233, 3}, {400, 2}, {456, 3}, {4096, 2}};

enum : uint32_t {
    GTE_IR0 = 8, GTE_IR1 = 9, GTE_OTZ = 7, GTE_RGBC = 6,
    GTE_SXY0 = 12, GTE_SXY2 = 14, GTE_RGB0 = 20, GTE_RGB2 = 22,
    GTE_TRX = 5, GTE_RFC = 21, GTE_GFC = 22, GTE_BFC = 23,
    GTE_RTPS = 0x180001, GTE_RTPT = 0x280030, GTE_AVSZ3 = 0x158002D,
    GTE_DPCS = 0x780010, GTE_DPCT = 0xF8002A, GTE_INTPL = 0x980011,
};

enum {
    VERTEX_BYTES = render3d::kVectorRowBytes,
    MODEL_HEADER_BYTES = 4,
    BLOCK_HEADER_BYTES = 12,
    BLOCK_VERTICES = 0,            // offsets inside a block's header
    BLOCK_PACKETS = 8,
    SCREEN_WIDTH = 320,
    HEIGHT_EUROPEAN = 256,
    HEIGHT_JAPANESE = 240,
};

// The shape of each mode's items and packets.
struct ModeShape {
    uint8_t item_words;    // 0: not a backdrop mode
    uint8_t packet_words;
    uint8_t corners;       // 3 or 4
    uint8_t xy[4];         // packet words of the screen points
    uint8_t bias_word, bias_byte;
};

// DrawItem, the group walk and validate_course_model all take their sizes from here, so a new mode
// needs its lengths right in this one place and its colour and texture words in DrawItem.
ModeShape Shape(uint32_t mode) {
    switch (mode) {
    case BACKDROP_MODE_FT4: return {7, 9, 4, {1, 3, 5, 7}, 6, 1};
    case BACKDROP_MODE_G3: return {5, 6, 3, {1, 3, 5, 0}, 1, 3};
    case BACKDROP_MODE_G4: return {7, 8, 4, {1, 3, 5, 7}, 6, 1};
    case BACKDROP_MODE_GT3: return {8, 9, 3, {1, 4, 7, 0}, 7, 3};
    default: return {0, 0, 0, {0, 0, 0, 0}, 0, 0};
    }
}

struct BackdropState {
    uint32_t points[4];    // the screen points as the GTE stored them
    char why[160];         // the last damaged field
};
BackdropState g_backdrop;

const CourseListPair *CourseList(const CourseListPair *const *table) {
    const int32_t course = CourseIndex;
    return course >= 0 && course < COURSE_LIST_COURSES ? table[course] : nullptr;
}

// The first pair whose segment is not below `segment` (the last pair when
// the segment lies beyond the list), and its index.
int32_t PairAt(const CourseListPair *list, int32_t segment) {
    // The second test of the loop stops at a pair whose segment reaches COURSE_LIST_END; a list
    // has to finish with one, or the index would run off its end.
    int32_t i = 0;
    while (list[i].segment < segment && list[i].segment < COURSE_LIST_END) i++;
    return i;
}

bool AllOutside(const uint32_t *points, int corners, int32_t margin, int32_t height) {
    int left = 0, right = 0, above = 0, below = 0;
    for (int i = 0; i < corners; i++) {
        const int32_t x = (int16_t)(points[i] & 0xFFFF), y = (int16_t)(points[i] >> 16);
        left += x < -margin;
        right += x >= SCREEN_WIDTH + margin;
        above += y < 0;
        below += y >= height;
    }
    // An item is dropped only when all its corners lie beyond the same edge. One with some corners
    // left of the screen and the others above it is kept, since it may still cross the picture.
    return left == corners || right == corners || above == corners || below == corners;
}

enum ItemResult { ITEM_DONE, ITEM_AREA_FULL };

// Projects, tests, colours and links one item.
ItemResult DrawItem(uint32_t mode, const ModeShape &shape, const uint8_t *item, const uint8_t *vertices,
                    int32_t level, int32_t margin, int32_t height) {
    // Indices are packed two to a word. The triangle modes do not use the upper half of w1 as an
    // index; G3 keeps its ordering bias in that half's top byte.
    const uint32_t w0 = U32(item), w1 = U32(item + 4);
    LoadVector(0, vertices, w0 & 0xFFFF);
    LoadVector(1, vertices, w0 >> 16);
    LoadVector(2, vertices, w1 & 0xFFFF);
    Nubo_GteCommand(GTE_RTPT);
    Nubo_GteCommand(GTE_AVSZ3);
    const int32_t otz = (int32_t)Nubo_GteReadData(GTE_OTZ);
    // Three vertices decide this even for quads. The depth serves just this rejection; the entry
    // is BACKDROP_ENTRY plus the item's bias.
    if (otz <= 0) return ITEM_DONE;

    uint8_t *const at = (uint8_t *)prim_alloc(sizeof(P_TAG) + 4u * shape.packet_words);
    if (!at) return ITEM_AREA_FULL;
    P_TAG *const tag = (P_TAG *)at;
    uint32_t *const w = (uint32_t *)(tag + 1);
    uint32_t *const pts = g_backdrop.points;
    // Taken out before the RTPS for a fourth corner, which would push the first point out of the
    // screen FIFO.
    for (uint32_t i = 0; i < 3; i++) Nubo_GteStoreData(GTE_SXY0 + i, &pts[i]);
    if (shape.corners == 4) {
        LoadVector(0, vertices, w1 >> 16);
        Nubo_GteCommand(GTE_RTPS);
        Nubo_GteStoreData(GTE_SXY2, &pts[3]);
        Nubo_GteStoreData(GTE_SXY2, &w[shape.xy[3]]);
    }
    for (int i = 0; i < 3; i++) {
        w[shape.xy[i]] = pts[i];
        Nubo_PgxpCopy(&pts[i], &w[shape.xy[i]], pts[i]);
    }
    if (AllOutside(pts, shape.corners, margin, height)) {
        // Hands the room back, which works because no other packet has been allocated since this
        // one.
        prim_cursor = at;      // nothing emitted
        return ITEM_DONE;
    }

    // Written after the last perspective command, since those leave their own depth-cue factor in
    // IR0. The far colour is black here, so a level of 1024 keeps three quarters of a colour: 128
    // becomes 96.
    Nubo_GteWriteData(GTE_IR0, (uint32_t)level);
    if (mode == BACKDROP_MODE_FT4) {
        // The top byte of this word is the drawing command; the GTE carries it through to RGB2 and
        // so into packet word 0.
        Nubo_GteWriteData(GTE_RGBC, U32(item + 8));
        Nubo_GteCommand(GTE_DPCS);
        w[0] = Nubo_GteReadData(GTE_RGB2);
        w[2] = U32(item + 12);
        w[4] = U32(item + 16);
        const uint32_t uv23 = U32(item + 20);
        w[6] = uv23;
        w[8] = (uint32_t)((int32_t)uv23 >> 16);
    } else {
        // DPCT takes its colours from the RGB FIFO and only the command byte from RGBC. Its three
        // results refill the FIFO in order, so they are read back from the same registers.
        for (uint32_t i = 0; i < 3; i++) Nubo_GteWriteData(GTE_RGB0 + i, U32(item + 8 + 4 * i));
        Nubo_GteWriteData(GTE_RGBC, U32(item + 8));
        Nubo_GteCommand(GTE_DPCT);
        uint32_t c[3];
        for (uint32_t i = 0; i < 3; i++) c[i] = Nubo_GteReadData(GTE_RGB0 + i);
        if (mode == BACKDROP_MODE_GT3) {
            w[0] = c[0], w[3] = c[1], w[6] = c[2];
            w[2] = U32(item + 20);
            w[5] = U32(item + 24);
            w[8] = U32(item + 28);
        } else {
            w[0] = c[0], w[2] = c[1], w[4] = c[2];
            if (mode == BACKDROP_MODE_G4) {
                // DPCT handles three colours, so the fourth corner is blended alone; its result is
                // the newest and stands in RGB2.
                Nubo_GteWriteData(GTE_RGBC, U32(item + 20));
                Nubo_GteCommand(GTE_DPCS);
                w[6] = Nubo_GteReadData(GTE_RGB2);
            }
        }
    }
    const int32_t bias = (int8_t)item[4 * shape.bias_word + shape.bias_byte];
    Link(at, BACKDROP_ENTRY + bias, shape.packet_words);
    if (object_tag != 0) interp_tag_prim(w, (uint64_t)(uintptr_t)item, 0, 0);
    return ITEM_DONE;
}

} // namespace

extern "C" {
// A null entry means no list: course_fade_level then answers 0, so the course is drawn without
// darkening.
const CourseListPair *const course_fade_table[COURSE_LIST_COURSES] = {
    kFadeCourse0, kFadeCourse1, nullptr, nullptr, nullptr, nullptr, kFadeCourse6,
    nullptr,      nullptr,      nullptr, nullptr, nullptr,
};
const CourseListPair *const course_block_counts[COURSE_LIST_COURSES] = {
    nullptr, kBlocksCourse1, kBlocksCourse2, kBlocksCourse3, nullptr, nullptr,
    nullptr, nullptr,        nullptr,        nullptr,        nullptr, nullptr,
};
}

extern "C" int32_t course_fade_level(int32_t segment) {
    const CourseListPair *list = CourseList(course_fade_table);
    if (!list) return 0;
    const int32_t i = PairAt(list, segment);
    const CourseListPair p = list[i];
    const CourseListPair q = i > 0 ? list[i - 1] : CourseListPair{0, 0};
    if (p.value + q.value == 0) return 0;
    if (p.value + q.value == 2 * FADE_BLACK) return FADE_BLACK;
    // Also keeps a zero segment difference out of the division below.
    if (segment == p.segment || p.segment == q.segment) return p.value;
    // The GTE interpolates from P's level towards Q's, which stands in the
    // far colour's red register as it is.
    Nubo_GteWriteData(GTE_IR1, (uint32_t)(int32_t)p.value);
    Nubo_GteWriteControl(GTE_RFC, (uint32_t)(int32_t)q.value);
    // IR0 is the distance back from P as a fraction of 4096. For pairs {209, 0} and {213, 4096},
    // segment 210 gives 3 * 4096 / 4 = 3072, and the result is 4096 - 3072 = 1024.
    Nubo_GteWriteData(GTE_IR0, (uint32_t)div_or_zero((int64_t)(p.segment - segment) * 4096, p.segment - q.segment));
    Nubo_GteCommand(GTE_INTPL);
    return (int16_t)Nubo_GteReadData(GTE_IR1);
}

extern "C" int32_t course_block_count(int32_t segment, int32_t model_blocks) {
    const CourseListPair *list = CourseList(course_block_counts);
    if (!list) return model_blocks;
    const int32_t count = list[PairAt(list, segment)].value;
    // The list can lower the model's own count but not raise it, so the block headers read stay
    // within those the model has: a list value of 3 with a model of 2 gives 2.
    return count < model_blocks ? (count < 0 ? 0 : count) : model_blocks;
}

extern "C" void draw_course_blocks(int32_t segment) {
    // Put back on every way out, so that later drawing does not go on under the backdrop's tag.
    const uint32_t kept_tag = object_tag;
    if (interp_enabled) object_tag = BACKDROP_OBJECT_TAG;
    SetRotMatrix(&view_record.camera_matrix);
    // With the translation at zero the backdrop turns with the camera but takes no account of its
    // position, so it appears infinitely far away.
    for (uint32_t i = 0; i < 3; i++) Nubo_GteWriteControl(GTE_TRX + i, 0);
    // Comes before the far colour is cleared, because course_fade_level may leave an interpolation
    // value in the red register; a later call would tint the fade.
    const int32_t level = course_fade_level(segment);
    for (uint32_t reg : {GTE_RFC, GTE_GFC, GTE_BFC}) Nubo_GteWriteControl(reg, 0);

    const uint8_t *const model = course_model;
    if (model) {
        const int32_t margin = widescreen_frame_state.side_margin;
        const int32_t height = region_id == 1 ? HEIGHT_JAPANESE : HEIGHT_EUROPEAN;
        const int32_t blocks = course_block_count(segment, (int32_t)U32(model));
        for (int32_t b = 0; b < blocks; b++) {
            const uint8_t *const header = model + MODEL_HEADER_BYTES + (size_t)b * BLOCK_HEADER_BYTES;
            // Offsets count from the start of the model, not from the block header.
            const uint8_t *const vertices = model + U32(header + BLOCK_VERTICES);
            const uint8_t *p = model + U32(header + BLOCK_PACKETS);
            for (uint32_t group = U32(p); group != 0; group = U32(p)) {
                const uint32_t mode = group & 0xFFFF;
                const ModeShape shape = Shape(mode);
                if (shape.item_words == 0) {
                    // An unknown mode gives no item length to step over, so the rest of the
                    // backdrop is left out.
                    dbg_printf("unknown mode %x\n", mode);
                    object_tag = kept_tag;
                    return;
                }
                // A zero count still stands for one item; validate_course_model follows the same
                // rule and the two have to agree.
                const uint32_t items = (group >> 16) ? (group >> 16) : 1;
                p += 4;
                for (uint32_t i = 0; i < items; i++, p += 4u * shape.item_words) {
                    if (DrawItem(mode, shape, p, vertices, level, margin, height) == ITEM_AREA_FULL) {
                        object_tag = kept_tag;
                        return;
                    }
                }
            }
        }
    }
    object_tag = kept_tag;
}

namespace {

// The car a view follows: the lower and the right half show the second
// player's car, every other view (the full screen, its mirror, the upper and
// the left half) the first player's.
int32_t ViewCar(int32_t view) { return view == VIEW_LOWER_HALF || view == VIEW_RIGHT_HALF ? 1 : 0; }

} // namespace

extern "C" void draw_course(int32_t view) {
    if (camera_on_car == 1) {
        draw_course_blocks(player_cars[ViewCar(view)].segment);
        return;
    }
    draw_course_blocks(find_segment_at(view_record.position.x, view_record.position.z));
}

// ---- the check of a loaded model --------------------------------------------

namespace {

const char *Damaged(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *Damaged(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(g_backdrop.why, sizeof g_backdrop.why, format, args);
    va_end(args);
    return g_backdrop.why;
}

} // namespace

extern "C" const char *validate_course_model(const void *block, size_t length) {
    const uint8_t *const model = (const uint8_t *)block;
    const uint64_t size = length;
    if (!model || size < MODEL_HEADER_BYTES) return Damaged("block count lies past the model's %llu bytes",
                                                            (unsigned long long)size);
    const int32_t n = (int32_t)U32(model);
    // The product is formed in 64 bits, so a huge count cannot wrap round and pass.
    if (n < 0 || MODEL_HEADER_BYTES + (uint64_t)n * BLOCK_HEADER_BYTES > size)
        return Damaged("block count (%d) does not fit in its %llu bytes", (int)n, (unsigned long long)size);
    for (int32_t b = 0; b < n; b++) {
        const uint8_t *const header = model + MODEL_HEADER_BYTES + (size_t)b * BLOCK_HEADER_BYTES;
        const uint64_t vertices = U32(header + BLOCK_VERTICES), list = U32(header + BLOCK_PACKETS);
        if (vertices >= size)
            return Damaged("block %d's vertex table offset (%llu) lies past its %llu bytes", (int)b,
                           (unsigned long long)vertices, (unsigned long long)size);
        if (list >= size)
            return Damaged("block %d's packet list offset (%llu) lies past its %llu bytes", (int)b,
                           (unsigned long long)list, (unsigned long long)size);
        // The model stores no vertex count, so the limit is the number of whole rows between the
        // table and the end of the model. An index below it keeps the read inside the model,
        // though it may reach past the table itself.
        const uint64_t vertex_count = (size - vertices) / VERTEX_BYTES;
        uint64_t at = list;
        for (int32_t group = 0;; group++) {
            // Covers the terminating zero too: a list without one is reported instead of read past
            // the end.
            if (at + 4 > size)
                return Damaged("block %d's packet list runs past its %llu bytes at group %d", (int)b,
                               (unsigned long long)size, (int)group);
            const uint32_t header_word = U32(model + at);
            if (header_word == 0) break;
            const uint32_t mode = header_word & 0xFFFF;
            const ModeShape shape = Shape(mode);
            // The model is accepted without looking further. draw_course_blocks walks the groups
            // in the same order and returns at this one, so it does not read what follows.
            if (shape.item_words == 0) return nullptr;   // drawing stops here
            const uint32_t items = (header_word >> 16) ? (header_word >> 16) : 1;
            at += 4;
            if (at + (uint64_t)items * 4 * shape.item_words > size)
                return Damaged("block %d, group %d: %u items of mode %u run past its %llu bytes", (int)b, (int)group,
                               items, mode, (unsigned long long)size);
            for (uint32_t i = 0; i < items; i++, at += 4u * shape.item_words) {
                const uint32_t w0 = U32(model + at), w1 = U32(model + at + 4);
                const uint32_t index[4] = {w0 & 0xFFFF, w0 >> 16, w1 & 0xFFFF, w1 >> 16};
                for (int k = 0; k < shape.corners; k++)
                    if (index[k] >= vertex_count)
                        return Damaged("block %d, group %d, item %u: vertex %u lies outside the model's %llu bytes",
                                       (int)b, (int)group, i, index[k], (unsigned long long)size);
            }
        }
    }
    return nullptr;
}
