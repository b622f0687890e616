// The course map: the relief, the outline, the start line and the marker.
#include "game/ui/course_map.h"

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/race/course.h"
#include "game/ui/prim2d.h"

namespace {

constexpr int32_t kCellU = 0x20, kCellV = 0xE8, kCellW = 4, kCellH = 8;
constexpr int32_t kClutFlat = 32292, kClutRaised = 32612;
// Higher entries are drawn earlier: flat cells, then raised cells over them, then the outline,
// then the marker on top. The raised cells also depend on this order, because they use the texture
// page set in the flat entry.
constexpr int32_t kEntryFlat = 11, kEntryRaised = 10, kEntryOutline = 5, kEntryMarker = 4;
constexpr int32_t kRaise = 24;
// 62708 is 244 * 256 + 244, that is row 244, column 244 of the bitmap, before the position is
// subtracted.
constexpr int32_t kWindowStart = 62708;
constexpr uint32_t kReliefMode = 0xE1000219u, kLabelMode = 0xE1000219u, kMarkerMode = 0xE1000239u;
// The raw bit shows texels unmodulated, so the colour 0 passed with raw sprites does not blacken
// them. The marker leaves it out because its brightness comes from the colour.
constexpr int32_t kCodeSprite = 0x64, kRaw = 0x01, kSemi = 0x02;
constexpr int32_t kBlinkStep = 6, kBlinkTop = 127;
// The marker's cell: the dot of the menus' dot logo, 8 x 16 centred.
constexpr int32_t kMarkerU = 60, kMarkerV = 72, kMarkerClut = 0x1B96, kMarkerW = 8, kMarkerH = 16;

P_TAG *Entry(int32_t n) { return &cur_ot[n]; }

// One pixel is 384 world units across but one line is 192 units, and z grows up the screen. With
// course 0's origin (109, 330), the point x 3840, z 1920 lands at (119, 320).
int32_t MapX(int32_t x0, int32_t x) { return x0 + x / 384; }
int32_t MapY(int32_t y0, int32_t z) { return y0 - z / 192; }

// Steps the level and turns it round at both ends. Rising gives 6, 12 and so on to 126, then 127
// with bit 7 cleared; falling gives 121 down to 1, then 0x80, which is level 0 and rising again. A
// full cycle takes 44 calls. The initial byte 0 counts as falling and becomes 0x80 on the first
// call.
void Blink() {
    uint8_t &b = course_marker_blink;
    int32_t level = b & 0x7F;
    const bool rising = (b & 0x80) != 0;
    if (rising) {
        level += kBlinkStep;
        b = level >= kBlinkTop ? (uint8_t)kBlinkTop : (uint8_t)(0x80 | level);
    } else {
        level -= kBlinkStep;
        b = level <= 0 ? (uint8_t)0x80 : (uint8_t)level;
    }
}

} // namespace

extern "C" {

const int16_t course_map_origins[COURSE_MAP_COURSES][2] = {
    {109, 330}, {120, 351}, {123, 350}, {118, 378}, {121, 370}, {126, 347}, {118, 323}, {116, 369},
};
const int16_t course_map_start_segments[COURSE_MAP_COURSES] = {18, 24, 533, 553, 1, 1, 49, 378};

const uint8_t *course_map_bitmap;
int32_t course_map_bitmap_bytes;
uint32_t course_marker_counter;
uint8_t course_marker_blink;

void draw_course_marker(void) {
    const uint32_t count = course_marker_counter++;
    const int32_t n = track_segment_count;
    const uint8_t *bitmap = course_map_bitmap_bytes >= COURSE_MAP_BYTES ? course_map_bitmap : nullptr;
    // Without a track the relief is still drawn, centred on the world origin; the overlay returns
    // early on the same condition.
    if (n <= 0 || !track_segments) {
        const int32_t origin[2] = {0, 0};
        draw_course_relief(bitmap, origin);
        return;
    }
    // The marker moves one segment every four calls and wraps at the end of the ring. With 100
    // segments, counts 0 to 3 give k = 0 and count 400 gives 0 again. The normal direction walks
    // the segments downwards from 99, the reverse course upwards from 0.
    const int32_t k = (int32_t)((count / 4) % (uint32_t)n);
    const int32_t segment = ReverseCourse ? k : n - 1 - k;
    // The address of x is read as a two-element position, so z must stay directly after x in
    // track_segment, both as 32-bit integers.
    draw_course_relief(bitmap, &track_segments[segment].x);
}

void draw_course_relief(const uint8_t *bitmap, const int32_t *position) {
    // Positions come from the course file: the window's index in 64 bits.
    const int64_t x = position[0], z = position[1];
    // One bitmap cell covers 256 world units, and the index falls as x or z grows. At position (0,
    // 0) this gives 62194, row 242 and column 242, so the window's middle (r = c = 12) is cell
    // (254, 254).
    const int64_t j0 = kWindowStart - (x + 512) / 256 - ((z + 512) / 256) * 256;
    for (int32_t r = 0; r < COURSE_MAP_WINDOW; r++) {
        for (int32_t c = 0; c < COURSE_MAP_WINDOW; c++) {
            // Rows run down to the right and columns down to the left, four pixels a step. Cell
            // (0, 0) is at (204, 112), (23, 0) at (296, 204), (0, 23) at (112, 204) and (23, 23)
            // at (204, 296), which makes the diamond.
            const int32_t i = 112 + 4 * r + 4 * c;
            const int64_t j = j0 + 256 * r + c;
            const bool inside = j >= 0 && j <= 0xFFFF;
            const bool raised = bitmap && inside && bitmap[j] != 0;
            const int32_t sx = 316 + 8 * r - i;
            prim_cursor = (uint8_t *)prim2d_sprite(Entry(raised ? kEntryRaised : kEntryFlat), prim_cursor,
                                                   kCodeSprite | kRaw, sx, raised ? i - kRaise : i, kCellW, kCellH,
                                                   kCellU, kCellV, raised ? kClutRaised : kClutFlat, 0);
        }
    }
    // A packet linked later into an entry is drawn earlier, so the page goes in after the sprites
    // that need it.
    prim_cursor = (uint8_t *)prim2d_page(Entry(kEntryFlat), prim_cursor, kReliefMode);
    draw_course_overlay(position);
}

void draw_course_overlay(const int32_t *position) {
    const int32_t course = CourseIndex;
    const int32_t n = track_segment_count;
    // Leaving here also skips Blink, so the blink level stands still while there is no overlay.
    if (course < 0 || course >= COURSE_MAP_COURSES || n <= 0 || !track_segments) return;
    const int32_t x0 = course_map_origins[course][0], y0 = course_map_origins[course][1];

    for (int32_t s = 0; s < n; s++) {
        const track_segment &g = track_segments[s];
        // The offsets centre the 3 x 6 dot on the segment's point.
        prim_cursor = (uint8_t *)add_tile_semi(Entry(kEntryOutline), prim_cursor, MapX(x0, g.x) - 1,
                                               MapY(y0, g.z) - 3, 3, 6, 0xFF, 0xDE, 0x7F);
    }

    const int32_t start = course_map_start_segments[course];
    if (start < n) {
        const CourseMapLabel &label = course_map_labels[SelectedCourseChoice > 7 ? 1 : 0];
        const track_segment &g = track_segments[start];
        const int32_t px = MapX(x0, g.x), py = MapY(y0, g.z);
        // Four neighbouring one-pixel lines, px - 2 to px + 1, form one thick bar.
        for (int32_t k = 0; k < 4; k++)
            prim_cursor = (uint8_t *)add_line_semi(Entry(kEntryOutline), prim_cursor, px - 2 + k, py + label.line_top,
                                                   px - 2 + k, py + label.line_bottom, 255, 222, 127);
        for (const CourseMapLabelSprite &s : label.sprites)
            prim_cursor = (uint8_t *)prim2d_sprite(Entry(kEntryOutline), prim_cursor, kCodeSprite | kRaw, px + s.dx,
                                                   py + s.dy, s.w, s.h, s.u, s.v, s.clut, 0);
        prim_cursor = (uint8_t *)prim2d_page(Entry(kEntryOutline), prim_cursor, kLabelMode);
    }

    // The blink advances once per overlay drawn, so drawing the map twice in a frame doubles its
    // speed.
    Blink();
    const int32_t level = course_marker_blink & 0x7F;
    prim_cursor = (uint8_t *)prim2d_sprite(Entry(kEntryMarker), prim_cursor, kCodeSprite | kSemi,
                                           MapX(x0, position[0]) - 4, MapY(y0, position[1]) - 8, kMarkerW, kMarkerH,
                                           kMarkerU, kMarkerV, kMarkerClut, level);
    prim_cursor = (uint8_t *)prim2d_page(Entry(kEntryMarker), prim_cursor, kMarkerMode);
}

} // extern "C"
