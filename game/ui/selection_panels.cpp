// The selection screens' shared panels (see the header). Values read from
// saves and selection rows (course choices, levels, teams, makers, car
// numbers) index the panels' tables only inside them: an outside value
// draws the blank icon or nothing.
#include "game/ui/selection_panels.h"

#include <string.h>

#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/race/car_record.h"
#include "game/race/course_sections.h"
#include "game/saves/course_records.h"
#include "game/saves/number_format.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_sprites.h"
#include "game/ui/selection_rows.h"
#include "game/ui/text.h"
#include "frontend/startup.h"

extern "C" {
// Builds the panels that several selection screens share, from game state and table cells, as
// packets appended at prim_cursor. Each add call returns the next free packet, which has to be
// stored back before the next one is built. Within a slot the packet added first ends up in front,
// so the draw-mode packet follows the sprites that need its page. Inputs that index a table are
// checked or clamped first, and an unusable one gives a blank icon or no panel. draw_course_info
// also sets NumLaps, so it does more than draw.
int32_t arrow_flash;
// Shown by draw_shaking_logo for kind 1, limited there to two digits.
int32_t showcase_car_number;
}

namespace {

constexpr int32_t kCourseChoices = 16, kCourses = 8;
constexpr uint16_t kPanelClut = 0x7FA4;
constexpr uint16_t kBadgeClut = 0x75E4;      // plus 1 for a reversed course
constexpr int32_t kInfoPage = 89;
constexpr int32_t kDigitsClut = 0x7F38;
constexpr int32_t kDividerGrey = 76;
constexpr int32_t kSemi = 1;                 // add_sprite flags: unshaded, semi-transparent

constexpr int32_t kBonusCar = 39;
constexpr int32_t kBlankIcon = 30;
constexpr int32_t kIconRows = 8;             // 16 icons a row of the 256 x 256 sheet
constexpr int32_t kGridPage = 57;

constexpr uint16_t kBigClut = 0x5B20;
constexpr int32_t kBigPage = 88;
constexpr int32_t kBigAdvance = 10, kBigPerRow = 21;

constexpr int32_t kLogoY = 216;
constexpr uint16_t kLogoClut = 0x7F38;
constexpr int32_t kLogoGhostPage = 0x229;    // additive blend over the banner's page

P_TAG *Slot(int32_t n) { return prim2d_slot(n); }

void Sprite(int32_t slot, int32_t x, int32_t y, const uint8_t cell[4], int32_t clut) {
    const UvRecord uv = {cell[0], cell[1], cell[2], cell[3]};
    prim_cursor = (uint8_t *)add_sprite(Slot(slot), prim_cursor, x, y, &uv, clut, kSemi);
}

void SmallDigits(int32_t x, int32_t y, const char *text) {
    draw_small_digits(Slot(0), x, y, text, kDigitsClut);
}

// value in last + 1 digits.
void Number(int32_t x, int32_t y, int32_t value, int32_t last) {
    // Room for seven digits and a terminator; the calls here ask for at most four digits.
    char text[8] = {0};
    fmt_number(text, value, last);
    SmallDigits(x, y, text);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void Banner(const PanelSprite &s, int32_t u, int32_t x, int32_t y, int32_t ghost_y, int32_t d) {
    // The banner and its ghost show the same cell. The ghost has its own height and a quarter of
    // the brightness, so a full d of 128 adds 32.
    prim_cursor = (uint8_t *)add_sprite_page(Slot(0), prim_cursor, x, y, s.w, s.h, u, s.v, s.page, kLogoClut, 0, d);
    prim_cursor = (uint8_t *)add_sprite_page(Slot(0), prim_cursor, x, ghost_y, s.w, s.h, u, s.v, kLogoGhostPage,
                                             kLogoClut, 1, d >> 2);
}

} // namespace

extern "C" {

void draw_course_info(int32_t choice, int32_t mode) {
    if (choice < 0 || choice >= kCourseChoices) return;
    // The figures, lap counts and best times are the course's, found through
    // the order table as the race's loading finds it (course_from_index);
    // the emblem is the choice's.
    const bool reversed = choice >= kCourses;
    // Choices 8 to 15 are the reversed forms of 0 to 7, so the low three bits find the course and
    // the direction only moves the record row by eight. Choice 11 reads order entry 3 and uses row
    // course + 8.
    const int32_t course = course_order_table[choice & 7];
    const int32_t row = course + (reversed ? kCourses : 0);
    const int32_t captions = mode == 0 ? 0 : mode == 1 ? 1 : 2;
    // 1. The captions, the extra one after the second.
    for (int32_t i = 0; i < 4; i++) {
        const int32_t s = course_info_captions[captions][i];
        // A negative entry ends a shorter caption list. The extra caption belongs to the second
        // line, so a list that ends before it goes without.
        if (s < 0 || s >= COURSE_INFO_SPRITES) break;
        Sprite(0, 22, 296 + 16 * i, course_info_sprites[s], kPanelClut);
        if (i == 1) Sprite(0, 74, 312, course_info_sprites[5], kPanelClut);
    }
    // 2. The course badge.
    Sprite(0, 58, 260, course_info_sprites[reversed ? 7 : 6], kBadgeClut + (reversed ? 1 : 0));
    // 3. Their page and the divider.
    prim_cursor = (uint8_t *)add_drawmode(Slot(0), prim_cursor, kInfoPage);
    prim_cursor = (uint8_t *)add_tile(Slot(0), prim_cursor, 16, 224, 2, 136, kDividerGrey, kDividerGrey, kDividerGrey);
    // 4. The race's lap count in time attack and the grand prix.
    if (GameModeType == 0 || GameModeType == 1) NumLaps = course_lap_counts[8 * GameModeType + course];
    // 5. Laps and the course's figure.
    Number(46, 296, NumLaps, 0);
    Number(54, 312, course_figures[course], 3);
    // 6. Best times, or the car count and variant.
    if (mode == 0) {
        int32_t first, second;
        // The panel's mode argument chooses the layout, while GameModeType chooses whose times
        // fill it. Grand prix times are kept per course only; time attack also separates the
        // direction through row.
        if (GameModeType == 1) {
            first = grand_prix_best_times[0][course];
            second = grand_prix_best_times[1][course];
        } else {
            first = time_attack_course_times[row].total;
            second = time_attack_course_times[row].best_lap;
        }
        SmallDigits(68, 328, fmt_time_ms(first));
        SmallDigits(76, 344, fmt_time_ms(second));
    } else if (mode == 1) {
        Number(58, 328, NumCars - 2, 0);
        // car_variant counts from 0 and is shown from 1.
        Number(46, 344, car_variant + 1, 0);
    }
    // 7. The choice's emblem.
    prim_cursor = (uint8_t *)draw_maker_emblem(Slot(0), prim_cursor, 22, 228, choice & 7);
}

void draw_spec_grid(int32_t row) {
    if (row < 0 || row >= SELECTION_ROWS) return;
    const uint8_t *const r = SelectionRows[row];
    const int32_t team = r[0], maker = r[1], car = r[2], option = r[3];
    // Only the first four selection rows have car data; the icons that depend on it stay blank for
    // the others.
    const uint8_t *const data = row < 4 ? car_spec[row] : nullptr;
    int32_t q[9];
    q[0] = maker < 4 ? spec_maker_icons[0][maker] : kBlankIcon;
    q[1] = maker < 4 ? spec_maker_icons[1][maker] : kBlankIcon;
    // The flag byte is read as signed, so 0 and values from 128 up both give icon 25.
    q[2] = !data ? kBlankIcon : (int8_t)data[CAR_DATA_FLAG] > 0 ? 24 : 25;
    for (int32_t k = 0; k < 3; k++) q[3 + k] = team < 4 ? spec_team_icons[k][team] : kBlankIcon;
    q[6] = data ? 20 + data[CAR_DATA_NUMBER] : kBlankIcon;
    // Option 0 gives icons 26 and 28, option 1 gives 27 and 29. Option 2 would run on into 28 and
    // 30, so it is blanked below.
    q[7] = option + 26;
    q[8] = option + 28;
    // Must follow the table lookups, as it overrides the upper two rows of the grid and leaves the
    // bottom row showing.
    if (car == kBonusCar)
        for (int32_t i = 0; i <= 5; i++) q[i] = kBlankIcon;
    if (option == 2) q[7] = q[8] = kBlankIcon;
    for (int32_t i = 0; i < 9; i++) {
        // A last check for all nine, since table values and a large option also end up here; the
        // sheet has 128 cells.
        if (q[i] < 0 || q[i] >= 16 * kIconRows) q[i] = kBlankIcon;
        const int32_t n = q[i];
        // The cast to a byte wraps the column within the 256-texel sheet: icon 30 gives 480,
        // stored as 224, on the second row at v 32.
        const uint8_t cell[4] = {(uint8_t)(16 * n), (uint8_t)(32 * (n / 16)), 16, 32};
        Sprite(0, 240 + 20 * (i % 3), 88 + 40 * (i / 3), cell, kPanelClut);
    }
    prim_cursor = (uint8_t *)add_drawmode(Slot(0), prim_cursor, kGridPage);
}

void draw_select_arrows(int32_t x, int32_t y, int32_t half_width, int32_t style, int32_t value, int32_t minimum,
                        int32_t maximum) {
    int32_t colour[2];   // left, right
    if (style == 1) {
        colour[0] = colour[1] = 1;
        prim_cursor = (uint8_t *)add_tile(Slot(0), prim_cursor, x, y - 12, 1, 24, 255, 255, 255);
    } else {
        colour[0] = colour[1] = style & 3;
        // Flipping bit 0 swaps the arrow to the paired colour and stays within the four entries.
        // Style 1 takes the other branch, so its arrows never flash.
        if (arrow_flash == 1) colour[0] ^= 1;
        if (arrow_flash == 2) colour[1] ^= 1;
    }
    // minimum is inclusive and maximum exclusive: with 0 and 8 the left arrow goes at 0 and the
    // right one at 7. A range with a single value shows neither.
    const bool shown[2] = {value != minimum, value + 1 != maximum};
    for (int32_t side = 0; side < 2; side++) {
        if (!shown[side]) continue;
        uint32_t xy[3];
        for (int32_t k = 0; k < 3; k++) {
            // The shape is measured inwards from the outer edge, so the same three points serve
            // both sides, mirrored about x.
            const int32_t dx = half_width - select_arrow_shape[k][0];
            const int32_t px = side == 0 ? x - dx : x + dx, py = y + select_arrow_shape[k][1];
            xy[k] = (uint32_t)(uint16_t)px | (uint32_t)(uint16_t)py << 16;
        }
        const uint8_t g = select_arrow_colours[colour[side]];
        const CVECTOR c = {g, g, g, 0};
        prim_cursor = (uint8_t *)add_triangle_f3(Slot(0), prim_cursor, xy, &c, 0);
    }
}

void draw_name_header_bar(int32_t row) {
    // Rows are 32 lines apart: row 0 lies at y 178 and row 2 at 242. This bar goes into slot 1,
    // unlike the slot 0 panels.
    prim_cursor = (uint8_t *)add_tile(Slot(1), prim_cursor, 32, 32 * row + 178, 260, 12, 128, 32, 32);
}

void draw_big_text(int32_t x, int32_t y, const char *text) {
    if (!text) return;
    // The advance is in the loop header, so spaces and characters without a cell still take up
    // their 10 pixels. Cells are 12 wide and overlap their neighbour by two.
    for (const char *p = text; *p; ++p, x += kBigAdvance) {
        const int32_t c = (uint8_t)*p;
        if (c == ' ' || c < 32 || c - 32 >= FONT_CHARS) continue;
        // The font table counts 32 cells a row but this sheet holds 21, so the cell is renumbered.
        // Column 5 of row 1 is cell 37, which lands in column 16 of row 1, at u 192 and v 60.
        const int32_t d = 32 * font_cells[c - 32][1] + font_cells[c - 32][0];
        prim_cursor = (uint8_t *)prim2d_sprite(Slot(0), prim_cursor, 0x67, x, y, 12, 24, 12 * (d % kBigPerRow),
                                               24 * (d / kBigPerRow) + 36, kBigClut, 0);
    }
    prim_cursor = (uint8_t *)add_drawmode(Slot(0), prim_cursor, kBigPage);
}

void draw_style_bar(int32_t x, int32_t y, int32_t style, int32_t fill) {
    if (style < 0 || style >= PANEL_BAR_STYLES) return;
    // The first three bytes are the colour and the fourth the height; the track uses a quarter of
    // each colour.
    const uint8_t *const s = panel_bar_styles[style];
    fill = Clamp(fill, 0, 128);
    // The filled part in front of its darkened track.
    if (fill > 0) prim_cursor = (uint8_t *)add_tile(Slot(0), prim_cursor, x, y, fill, s[3], s[0], s[1], s[2]);
    prim_cursor = (uint8_t *)add_tile(Slot(0), prim_cursor, x, y, 128, s[3], s[0] / 4, s[1] / 4, s[2] / 4);
}

void draw_lobby_gauge(int32_t n) {
    const int32_t level = SelectionState.level;
    if (level < 0 || level >= LOBBY_LEVELS) return;
    // Levels share a bar style in pairs, and from level 4 on they all use the third.
    const int32_t c = level / 2 < 2 ? level / 2 : 2;
    const int32_t y1 = lobby_gauge_base, y2 = y1 + lobby_gauge_steps[0], y3 = y2 + lobby_gauge_steps[1];
    draw_style_bar(32, y1, c, Clamp(n, 0, 128));
    // The three bars start 50 counts apart but each needs 128 to fill, so they overlap in time. n
    // = 120 fills them to 120, 70 and 20, and the last is full at 228.
    draw_style_bar(32, y2, level + 3, Clamp(n - 50, 0, 128));
    const PanelSprite &b = lobby_badge_sprites[level];
    prim_cursor = (uint8_t *)add_sprite_page(Slot(0), prim_cursor, 52 + lobby_badge_offsets[level], lobby_badge_y,
                                             b.w, b.h, b.u, b.v, b.page, b.clut, 0, 128);
    draw_style_bar(32, y3, c + 11, Clamp(n - 100, 0, 128));
}

void draw_shaking_logo(int32_t kind, int32_t frame, int32_t end) {
    if (kind < 0 || kind > 2) return;
    // Brightness climbs by 4 a frame to 128, holds, and falls by 4 a frame after end, reaching 0
    // at end + 32. The clamp covers frames before the start and after the fade.
    int32_t d = frame < 32 ? 4 * frame : frame > end ? 128 - 4 * (frame - end) : 128;
    d = Clamp(d, 0, 128);
    int32_t y = kLogoY, ghost_y = kLogoY;
    if (frame < 48) {
        // The banner jumps by -8 to 7 lines and its ghost by -4 to 3, drawn separately so that
        // they shake apart. From frame 48 on both rest at kLogoY and no random numbers are used
        // up.
        y = kLogoY + (psx_rand() % 16 - 8);
        ghost_y = kLogoY + (psx_rand() % 8 - 4);
    }
    const PanelSprite &s = shaking_logo_banners[kind];
    Banner(s, s.u, 160 - s.w / 2, y, ghost_y, d);
    if (kind == 1) {
        const int32_t number = Clamp(showcase_car_number, 0, 99);
        // Digit cells are 8 texels apart, so 39 uses u 24 and 72. Passing the banner's y, ghost_y
        // and d keeps the number shaking and fading with it.
        Banner(shaking_logo_digit, 8 * (number / 10), 164, y, ghost_y, d);
        Banner(shaking_logo_digit, 8 * (number % 10), 168, y, ghost_y, d);
    }
}

} // extern "C"
