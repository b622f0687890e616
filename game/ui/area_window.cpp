// The area window (see the header): its animation of sixteen-frame phases,
// the box with its frame and title tab under the clip that uncovers it, the
// 15-slot table of content renderers, and the four renderers of the game's
// core menus: the entrant panel, the progress rows, the card-letter panel
// and the icon strip.
#include "game/ui/area_window.h"

#include <string.h>

#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/saves/number_format.h"
#include "game/saves/save_data.h"
#include "game/ui/prim2d.h"
#include "game/ui/selection_rows.h"
#include "game/ui/text.h"
#include "game/ui/widget.h"
#include "nubo/libgte.h"

extern "C" {

// Indexed by the high byte of a window's kind minus one, so the order here is part of the meaning
// of each kind value: moving an entry changes what existing windows show. Kind 0x0702, for
// example, takes entry 6, draw_progress_rows, under title 2. A null entry is tolerated and leaves
// the window without content.
const AreaWindowRenderer area_window_renderers[AREA_WINDOW_RENDERERS] = {
    draw_entrant_panel,   car_choice_window,     group_choice_window,    maker_choice_window,
    paint_window,         emblem_choice_window,   draw_progress_rows,     name_grid_window,
    name_edit_window,     records_draw_lap_table, records_draw_total_table, records_draw_gallery_caption,
    draw_card_letter_panel, emblem_work_list, draw_area_icons,
};

// Held as pointers so that a whole set of tables can be exchanged without touching the renderers.
// Layout() picks the entry at each draw, and most renderers return at once when they are handed a
// null table.
const AreaWindowTables *area_window_tables[2] = {&area_window_defaults[0], &area_window_defaults[1]};

// Title sprite and middle pieces of each title.
const uint8_t area_window_titles[AREA_WINDOW_TITLES][2] = {
    {0, 6}, {1, 7}, {2, 8}, {3, 6}, {4, 6}, {5, 6}, {6, 6},
};
// The title sprites {u, v, w, h}.
const uint8_t area_window_title_sprites[AREA_WINDOW_TITLES][4] = {
    {88, 72, 40, 16}, {128, 72, 48, 16}, {180, 72, 57, 16}, {88, 88, 40, 16},
    {128, 88, 36, 16}, {164, 88, 48, 16}, {212, 88, 40, 16},
};

} // extern "C"

namespace {

constexpr int32_t kSlot = 1;                     // just beneath the widgets
constexpr int32_t kScreenWidth = 320;
// Heights of the drawing area that draw_area_window puts back once a window has been drawn under
// its own clip.
constexpr int32_t kScreenHeight[2] = {512, 480}; // by layout
// Must stay in step with the divisor 15 in Eased: the last count has to give exactly a quarter
// turn, or a phase would end short of its full size.
constexpr int32_t kLastCounter = 15;             // 16 frames a phase
constexpr int32_t kWindowPage = 37;
constexpr int32_t kWhite = 255, kGrey = 74;
constexpr int32_t kLabelPage = 56, kLabelClut = 0x7FF8, kIconPage = 57;

// The title tab.
constexpr int32_t kTitleDx = 6, kTitleDy = 5, kTitleClut = 0x7FFB;
constexpr int32_t kPieceClut = 0x7E3B, kPieceV = 72, kPieceHeight = 24;
// The tab is 4 pixels of cap, 8 for each middle piece and 8 of end piece. Title 2, with 8 middles,
// is 4 + 64 + 8 = 76 pixels wide.
constexpr int32_t kCapU = 20, kCapWidth = 4, kMiddleU = 24, kEndU = 32, kPieceWidth = 8;

// The entrant panel.
constexpr int32_t kEntrantTop = 30, kEntrantLineStep = 28, kEntrantBreakColumn = 5;
// These are positions in entrant_sprites and entrant_steps as well as cases of the switch in
// draw_entrant_panel, so a column that moves must move in the tables too.
constexpr int32_t kMakerColumn = 1, kNameColumn = 3, kNumberColumn = 5, kTeamColumn = 7, kFigureColumn = 8,
                  kIconColumn = 11;
constexpr int32_t kBonusCar = 39, kBonusNamedTeam = 2;
constexpr int32_t kNameField = 9;
constexpr int32_t kBarWidth = 56, kBarHeight = 2, kBarDy = 7;
constexpr int32_t kSeparators[2] = {228, 120}, kSeparatorHeight = 20, kSeparatorDy = -2, kRuleDy = -8;
constexpr int32_t kIconLabels[2] = {17, 18};
constexpr int32_t kNameSpacing = 2;

// The progress rows.
constexpr int32_t kProgressRows = 3, kHeaderDy = 32, kHeaderDx = 8, kRuleY = 52;
constexpr int32_t kRowTop = 36, kRowStep = 24, kRowTextDy = 24, kCursorDy = 20, kCursorHeight = 24, kCursorGrey = 32;
constexpr int32_t kRowNumberDx = 8, kDashStep = 8, kDashWidth = 4, kDashHeight = 2, kDashDy = 7;
constexpr int32_t kTickHeight = 16, kTickWidth = 2;
// Indexed by team, and the next table by maker; both hold label sheet numbers, and the caller
// checks for values below 4 first.
constexpr int32_t kTeamSprites[4] = {68, 65, 66, 67};
constexpr int32_t kMakerSprites[4] = {77, 78, 76, 75};
constexpr int32_t kLastLevel = 15, kMarkerLevel = 3;
constexpr int32_t kDialogMode = 1, kDialogJobs[2] = {71, 72};  // the card dialog's jobs 1.71 and 1.72

// The card-letter panel and the icon strip.
constexpr int32_t kLetterDx = 8, kLetterDy = 36, kLetterGap = 10;
constexpr int32_t kOptionIconDx = 16, kOptionIconDy = 32, kFurtherIconDx = 8, kFurtherIconStep = 40;
constexpr int32_t kOptionIcons = 5;

// Any region other than 1 falls back to layout 0, so the result is a valid index for the two-entry
// tables.
int Layout() { return region_id == 1 ? 1 : 0; }

// The one check of a window number: null when there is no pool or n lies outside it. The entry
// points that take a window number go through here before they use the pool.
const area_window *Window(int32_t n) {
    return area_window_pool && n >= 0 && n < area_window_count ? &area_window_pool[n] : nullptr;
}

// ---- packets after an entry, at a packet cursor ----

struct Pen {
    // Stays fixed while p moves on. Each packet is linked directly after this entry, in front of
    // those added before it, so what is added last is drawn first and lies underneath.
    P_TAG *ot;
    // The next free packet; each add call returns the new value, which must be stored or the next
    // packet would overwrite the last.
    void *p;
};

void Tile(Pen &pen, int32_t x, int32_t y, int32_t w, int32_t h, int32_t c) {
    // One brightness serves for red, green and blue, so tiles made here are white or grey.
    pen.p = add_tile(pen.ot, pen.p, x, y, w, h, c, c, c);
}

// Sprite `index` of the layout's label sheet; its width, 0 outside the sheet.
int32_t LabelSprite(Pen &pen, int32_t index, int32_t x, int32_t y) {
    const WidgetLabelTables &t = *widget_label_tables[Layout()];
    // A number outside the sheet adds no packet and returns width 0, so callers that place the
    // next sprite by this width simply close the gap. Tables can therefore use such a number for
    // "nothing here".
    if (!t.sheet || index < 0 || index >= t.sheet_count) return 0;
    const uint8_t *const c = t.sheet[index];
    const UvRecord uv = {c[0], c[1], c[2], c[3]};
    pen.p = add_sprite(pen.ot, pen.p, x, y, &uv, kLabelClut, 0);
    return uv.w;
}

void Text(Pen &pen, int32_t x, int32_t y, const char *text, int32_t kind) {
    pen.p = add_text(pen.ot, pen.p, x, y, text, kLabelClut, kind, 0);
}

// Rises (sine) or falls (cosine) over the phase: v x the quarter sine of the
// counter's angle.
int32_t Eased(const area_window &w, int32_t v, bool rising) {
    // A full turn is 4096 in libgte and rsin and rcos return 4096 for 1.0. Counter 0 gives angle 0
    // and counter 15 gives 1024, a quarter turn. With v = 202 the rising value runs from 0 to 202
    // and the falling one from 202 to 0, quick at first and slow at the end when rising.
    const int32_t a = w.counter * 1024 / 15;
    return (rising ? rsin(a) : rcos(a)) * v / 4096;
}

void SetClip(area_window &w, int32_t x, int32_t y, int32_t width, int32_t height) {
    w.clip_x = (int16_t)x;
    w.clip_y = (int16_t)y;
    w.clip_width = (int16_t)width;
    w.clip_height = (int16_t)height;
}

// Counter 0..15, then the next state with the counter back at 0.
void Count(area_window &w, int16_t next) {
    // Step computes the frame's size before it counts, so values 0 to 15 are all shown, sixteen
    // frames in all. The state changes on the frame that showed 15, and the next phase starts from
    // 0.
    if (w.counter >= kLastCounter) {
        w.counter = 0;
        w.state = next;
    } else {
        w.counter++;
    }
}

void Step(area_window &w) {
    // The bottom edge is the fixed line of the opening and closing: height changes are measured
    // upwards from it.
    const int32_t bottom = w.y0 + w.height;
    switch (w.state) {
    case AREA_WINDOW_PREPARE:
        // Starts with a clip of no width on the two lines that hold the box's bottom edge. The
        // next phase only has to widen it.
        w.x = w.x0;
        w.y = (int16_t)(bottom - 2);
        SetClip(w, w.x0, bottom - 2, 0, 2);
        w.state = AREA_WINDOW_WAIT;
        w.counter = 0;
        break;
    case AREA_WINDOW_WAIT:
        // The flag is read here but not cleared; widening begins with the next update.
        if (w.start != 0) w.state = AREA_WINDOW_WIDEN;
        break;
    case AREA_WINDOW_WIDEN:
        // The clip is two pixels wider than the box, as in the other states that use the full
        // width. Its height is still the 2 set by the prepare state.
        w.clip_width = (int16_t)Eased(w, w.width + 2, true);
        Count(w, AREA_WINDOW_RISE);
        break;
    case AREA_WINDOW_RISE:
    case AREA_WINDOW_SINK: {
        // Both directions share this code: sine when rising, cosine when sinking. The panel's top
        // and the clip's top move together, so the window slides out of its bottom edge. With y0 =
        // 100 and height 100, bottom is 200; a c of 40 puts the top at 160, and the last rising
        // frame gives c = 100 and the top at 100.
        const bool rising = w.state == AREA_WINDOW_RISE;
        const int32_t c = Eased(w, w.height, rising);
        w.y = w.clip_y = (int16_t)(bottom - c);
        w.clip_height = (int16_t)c;
        Count(w, rising ? AREA_WINDOW_OPEN : AREA_WINDOW_NARROW);
        break;
    }
    case AREA_WINDOW_OPEN:
        // Written again each frame, so a change of the resting place or size shows at once while
        // the window is open.
        w.x = w.x0;
        w.y = w.y0;
        SetClip(w, w.x0, w.y0, w.width + 2, w.height);
        break;
    case AREA_WINDOW_NARROW:
        w.clip_width = (int16_t)Eased(w, w.width + 2, false);
        Count(w, AREA_WINDOW_CLOSED);
        break;
    case AREA_WINDOW_REWIDEN:
        // Only the clip is set, here and in the next state; x and y keep what they had until the
        // open state writes them.
        SetClip(w, w.x0, w.y0, Eased(w, w.width + 2, true), w.height);
        Count(w, AREA_WINDOW_OPEN);
        break;
    case AREA_WINDOW_FROM_MIDDLE: {
        // The clip grows evenly up and down from the middle. With y0 = 60, height 100 and c = 40
        // it starts at 60 + 50 - 20 = 90 and covers 40 lines, centred on 110.
        const int32_t c = Eased(w, w.height, true);
        SetClip(w, w.x0, w.y0 + w.height / 2 - c / 2, w.width + 2, c);
        Count(w, AREA_WINDOW_OPEN);
        break;
    }
    default: break;  // 6, 9 and 11 hold; other values do nothing
    }
}

// ---- the entrant panel ----

// The badges from entry `index` of the badge table: one or two sprites.
void Badges(Pen &pen, const AreaWindowTables &t, int32_t index, int32_t x, int32_t y) {
    // The table holds pairs, so index must be the first entry of one. The second sprite follows by
    // the width of the first; a second number outside the sheet draws nothing, which makes a badge
    // of one sprite.
    const int32_t w = LabelSprite(pen, t.entrant_badges[index], x, y);
    LabelSprite(pen, t.entrant_badges[index + 1], x + w, y);
}

// The entrant's name in its nine-character field: the bonus car's fixed
// name for team 2, else "PRESET", a blank, G (a team) or D (no team) and the
// maker's number; any other car the name slot's.
void EntrantName(char *field, const AreaWindowTables &t, int32_t row, const uint8_t *selection) {
    // The selection row holds team, maker and car in that order. The field must have room for nine
    // characters and the closing zero.
    if (selection[2] == kBonusCar) {
        if (selection[0] == kBonusNamedTeam) {
            copy_string_padded(field, t.bonus_name ? t.bonus_name : "", kNameField, kNameField + 1);
            return;
        }
        // The blank at index 6 stays, index 7 takes the letter and index 8 the digit. Team 1 with
        // maker 2 gives "PRESET G3", exactly nine characters.
        char preset[kNameField + 1] = "PRESET  ";
        preset[7] = selection[0] != 0 ? 'G' : 'D';
        fmt_number(&preset[8], selection[1] + 1, 0);
        // Ends the string after the digit whatever the number formatting left there.
        preset[9] = 0;
        copy_string_padded(field, preset, kNameField, kNameField + 1);
        return;
    }
    // The slot's bytes need not end in a zero. The buffer is one byte longer and cleared first, so
    // the copy is always a closed string.
    char name[sizeof name_slots[0] + 1] = {0};
    memcpy(name, name_slots[row], sizeof name_slots[0]);
    copy_string_padded(field, name, kNameField, kNameField + 1);
}

} // namespace

extern "C" {

void update_area_window(int32_t n) {
    if (!Window(n)) return;
    // The step comes before the drawing, so the picture already has this frame's clip. Calling
    // draw_area_window alone shows the window again without moving the animation on.
    Step(area_window_pool[n]);
    draw_area_window(n);
}

void draw_area_window(int32_t n) {
    const area_window *const win = Window(n);
    // Only the kind decides whether a window is drawn. One that has reached the closed state still
    // adds its packets, under its last clip, until its kind is set free.
    if (!win || win->kind == AREA_WINDOW_FREE) return;
    const area_window &w = *win;
    // Packets are taken from prim_cursor and the cursor is written back only at the end, so a
    // renderer must use the packet it is given and return the next free one instead of using
    // prim_cursor itself.
    Pen pen = {prim2d_slot(kSlot), prim_cursor};
    // Added first, so it runs last: the drawing area is full-screen again for whatever the GPU
    // draws after this window. The draw mode on the next line likewise puts back the window page
    // after the content's own page.
    pen.p = add_area(pen.ot, pen.p, 0, 0, kScreenWidth, kScreenHeight[Layout()]);
    pen.p = add_drawmode(pen.ot, pen.p, kWindowPage);
    // The cast keeps a negative kind from spreading its sign into the shift. High byte 0 means a
    // window with title and frame only.
    const int32_t renderer = ((uint16_t)w.kind >> 8) & 0xFF;
    if (renderer != 0 && renderer <= AREA_WINDOW_RENDERERS && area_window_renderers[renderer - 1])
        pen.p = area_window_renderers[renderer - 1](pen.ot, pen.p, n, area_window_tables[Layout()]);
    pen.p = draw_window_title(pen.ot, pen.p, w.x, w.y, w.kind & 0xFF);
    // Placed by the resting position, unlike the other lines, so the bottom edge stays still while
    // the rest follows w.y. Sides that hang below it during the motion are cut off by the clip.
    Tile(pen, w.x, w.y0 + w.height - 2, w.width, 2, kWhite);
    const int32_t t = w.y + AREA_WINDOW_TAB, h = w.height - AREA_WINDOW_TAB;
    Tile(pen, w.x, t, w.width, 2, kWhite);
    Tile(pen, w.x, t, 1, h, kWhite);
    Tile(pen, w.x + w.width - 1, t, 1, h, kWhite);
    // The fill comes after the four lines and the content, so it lies beneath them.
    Tile(pen, w.x, t, w.width, h, kGrey);
    pen.p = add_drawmode(pen.ot, pen.p, kWindowPage);
    // Added last, so it runs first and limits all the window's packets. Without it the phases
    // would have no visible effect on the size.
    pen.p = add_area(pen.ot, pen.p, w.clip_x, w.clip_y, w.clip_width, w.clip_height);
    prim_cursor = (uint8_t *)pen.p;
}

void *draw_window_title(P_TAG *ot, void *packet, int32_t x, int32_t y, int32_t title) {
    // The caller passes the low byte of the kind, which can reach 255; a value past the table
    // gives no tab.
    if (title < 0 || title >= AREA_WINDOW_TITLES) return packet;
    const uint8_t *const s = area_window_title_sprites[area_window_titles[title][0]];
    const int32_t middles = area_window_titles[title][1];
    const UvRecord uv = {s[0], s[1], s[2], s[3]};
    void *p = add_sprite(ot, packet, x + kTitleDx, y + kTitleDy, &uv, kTitleClut, Layout() == 1 ? 1 : 0);
    // The pieces are added after the title sprite and so lie under it. They are 24 lines high
    // against the tab's 22, which makes them cover the box's top edge where the tab meets it.
    p = add_sprite_raw(ot, p, x, y, kCapWidth, kPieceHeight, kCapU, kPieceV, kPieceClut);
    for (int32_t k = 0; k < middles; k++)
        p = add_sprite_raw(ot, p, x + kCapWidth + kPieceWidth * k, y, kPieceWidth, kPieceHeight, kMiddleU, kPieceV,
                           kPieceClut);
    p = add_sprite_raw(ot, p, x + kCapWidth + kPieceWidth * middles, y, kPieceWidth, kPieceHeight, kEndU, kPieceV,
                       kPieceClut);
    return add_tile(ot, p, x + kCapWidth, y + 24, kPieceWidth * middles, 2, kWhite, kWhite, kWhite);
}

void *draw_entrant_panel(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *table) {
    const area_window *const w = Window(n);
    // The entrant comes from the global cursor, not from the window, so every window of this kind
    // shows the same one. The range check must come before the row is used as an index.
    const int32_t row = entrant_cursor;
    if (!w || !table || row < 0 || row >= CAR_SLOTS) return packet;
    const AreaWindowTables &t = *table;
    const uint8_t *const selection = SelectionRows[row];
    // May be null; the number, figure and icon columns are then left blank, while the columns
    // after them keep their places.
    const uint8_t *const data = car_spec[row];
    const bool bonus = selection[2] == kBonusCar;
    Pen pen = {ot, packet};
    const int32_t first_y = w->y + kEntrantTop, second_y = first_y + kEntrantLineStep;
    int32_t cx = w->x, cy = first_y;
    for (int32_t i = 0; i < ENTRANT_COLUMNS; i++) {
        char text[16] = {0};
        switch (i) {
        case kMakerColumn:
        case kTeamColumn: {
            const int32_t value = selection[i == kMakerColumn ? 1 : 0];
            // The bonus car shows a short bar in place of both its maker and team badges.
            // Otherwise the table holds the four team pairs first and the maker pairs from entry
            // 8: team 2 uses entries 4 and 5, maker 2 entries 12 and 13.
            if (bonus)
                Tile(pen, cx, cy + kBarDy, kBarWidth, kBarHeight, kWhite);
            else if (value < 4)
                Badges(pen, t, value * 2 + (i == kMakerColumn ? 8 : 0), cx, cy);
            break;
        }
        case kNameColumn:
            EntrantName(text, t, row, selection);
            Text(pen, cx, cy, text, kNameSpacing);
            break;
        case kNumberColumn:
            if (data) {
                fmt_number(text, data[CAR_DATA_NUMBER] + 1, 0);
                Text(pen, cx, cy, text, 0);
            }
            break;
        case kFigureColumn:
            if (data) {
                // Two bytes, low one first, cut to the last three digits so the number fits its
                // column: bytes 0xD2 and 0x04 make 1234 and show as 234.
                fmt_number(text, (int32_t)(data[CAR_DATA_FIGURE] | data[CAR_DATA_FIGURE + 1] << 8) % 1000, 2);
                Text(pen, cx, cy, text, 0);
            }
            break;
        case kIconColumn:
            // Read as signed, so a byte of 128 or more gets the same label as zero.
            if (data) LabelSprite(pen, kIconLabels[(int8_t)data[CAR_DATA_FLAG] > 0 ? 0 : 1], cx, cy);
            break;
        default: LabelSprite(pen, t.entrant_sprites[i], cx, cy); break;
        }
        // Column 5 ends the first line, so its own step is not used; the rest start again at the
        // left edge one line down.
        if (i == kEntrantBreakColumn) {
            cx = w->x;
            cy += kEntrantLineStep;
        } else {
            cx += t.entrant_steps[i];
        }
    }
    // Runs before the texts and sprites added above and gives them their page. The tiles that
    // follow are untextured and do not need it.
    pen.p = add_drawmode(ot, pen.p, kLabelPage);
    Tile(pen, w->x, second_y + kRuleDy, w->width, 2, kWhite);
    const int32_t lines[2] = {first_y, second_y};
    for (int32_t line_y : lines)
        for (int32_t dx : kSeparators) Tile(pen, w->x + dx, line_y + kSeparatorDy, 1, kSeparatorHeight, kWhite);
    return pen.p;
}

void *draw_progress_rows(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *table) {
    const area_window *const w = Window(n);
    if (!w || !table) return packet;
    const AreaWindowTables &t = *table;
    Pen pen = {ot, packet};
    const int32_t x = w->x, y = w->y;
    // The card dialog shows its working copy under its own cursor; the grand
    // prix's slot choice the game's progress slots.
    const bool dialog = job_mode == kDialogMode && (job_state == kDialogJobs[0] || job_state == kDialogJobs[1]);
    // Records and cursor are switched by the same test so that the bar marks a row of the list
    // actually shown.
    const SelectionRecord *const records = dialog ? card_progress_copy : progress_slots;
    const int32_t cursor = dialog ? (int32_t)card_slot_cursor : (int32_t)slot_cursor;
    // A cursor outside the three rows draws no bar. Being added first, the bar is drawn last,
    // half-transparent over the row's text.
    if (cursor >= 0 && cursor < kProgressRows)
        pen.p = add_tile_semi(ot, pen.p, x, y + kRowTop + kRowStep * cursor + kCursorDy, w->width, kCursorHeight,
                              kCursorGrey, kCursorGrey, kCursorGrey);
    int32_t hx = x + kHeaderDx;
    // The header ends at the first negative number or at the end of the array, each sprite placed
    // by the widths of those before it.
    for (int32_t k = 0; k < PROGRESS_HEADER_SPRITES && t.progress_header[k] >= 0; k++)
        hx += LabelSprite(pen, t.progress_header[k], hx, y + kHeaderDy);
    for (int32_t r = 0; r < kProgressRows; r++) {
        const SelectionRecord &record = records[r];
        const int32_t ry = y + kRowTop + kRowStep * r + kRowTextDy;
        // Room for one digit and its zero, so the row count must stay below ten.
        char number[2] = {0};
        fmt_number(number, r + 1, 0);
        Text(pen, x + kRowNumberDx, ry, number, 0);
        const int32_t level = record.level;
        // A level outside 0 to 15 marks an empty slot: only its number and a row of dashes are
        // drawn, and the record's other fields are not read.
        if (level < 0 || level > kLastLevel) {
            for (int32_t d = 0; d < t.progress_dashes; d++)
                Tile(pen, x + t.progress_columns[4] + kDashStep * d, ry + kDashDy, kDashWidth, kDashHeight, kWhite);
            continue;
        }
        const uint8_t team = record.rows[0][0], maker = record.rows[0][1];
        if (team < 4) LabelSprite(pen, kTeamSprites[team], x + t.progress_columns[0], ry);
        if (maker < 4) LabelSprite(pen, kMakerSprites[maker], x + t.progress_columns[1], ry);
        // Two neighbouring levels share a badge, so levels 6 and 7 both use entry 3.
        LabelSprite(pen, t.progress_level_badges[level / 2], x + t.progress_columns[2], ry);
        if (level <= kMarkerLevel) LabelSprite(pen, t.progress_marker, x + t.progress_columns[3], ry);
    }
    Tile(pen, x, y + kRuleY, w->width, 2, kWhite);
    // A negative entry is an unused tick, which lets a layout have fewer of them.
    for (int16_t tick : t.progress_ticks)
        if (tick >= 0) Tile(pen, x + tick, y + kHeaderDy, kTickWidth, kTickHeight, kWhite);
    return add_drawmode(ot, pen.p, kLabelPage);
}

void *draw_card_letter_panel(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *table) {
    const area_window *const w = Window(n);
    if (!w || !table) return packet;
    // The lowest bit keeps the cursor to ports 0 and 1, whichever entrant it stands on.
    const int32_t port = entrant_cursor & 1;
    const int32_t scheme = pad_records[port].scheme;
    // The scheme decides which stored layout setting is read; a scheme that is neither of the two
    // named ones uses the ordinary layout.
    const PadSetting setting = scheme == PAD_SCHEME_TWIRLON  ? PAD_SETTING_TWIRLON_LAYOUT
                               : scheme == PAD_SCHEME_DIALON ? PAD_SETTING_DIALON_LAYOUT
                                                             : PAD_SETTING_LAYOUT;
    Pen pen = {ot, packet};
    const int32_t x = w->x + kLetterDx, y = w->y + kLetterDy;
    const int32_t label = LabelSprite(pen, table->letter_label, x, y);
    // Setting 0 shows as A and 2 as C. The letter is placed by the label's width, so it follows a
    // label of another length.
    const char letter[2] = {(char)('A' + pad_setting(port, setting)), 0};
    Text(pen, x + label + kLetterGap, y, letter, 0);
    return add_drawmode(ot, pen.p, kLabelPage);
}

void *draw_area_icons(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *table) {
    const area_window *const w = Window(n);
    if (!w || !table) return packet;
    const AreaWindowTables &t = *table;
    Pen pen = {ot, packet};
    const auto icon = [&](int32_t k, int32_t x, int32_t y) {
        const UvRecord uv = {t.icons[k][0], t.icons[k][1], t.icons[k][2], t.icons[k][3]};
        pen.p = add_sprite(ot, pen.p, x, y, &uv, t.icon_clut, 0);
    };
    // The double remainder keeps the index within 0 to 4 for negative values too: -1 becomes 4,
    // and 7 becomes 2.
    const int32_t option = (game_options.language % kOptionIcons + kOptionIcons) % kOptionIcons;
    icon(option, w->x + kOptionIconDx, w->y + kOptionIconDy);
    // The two further icons follow the five option icons in the same table, as entries 5 and 6,
    // and are shown whatever the option.
    icon(kOptionIcons, w->x + kFurtherIconDx, w->y + t.icon_row_y);
    icon(kOptionIcons + 1, w->x + kFurtherIconDx + kFurtherIconStep, w->y + t.icon_row_y);
    // The icons lie on another page than the labels, so this renderer sets its own.
    return add_drawmode(ot, pen.p, kIconPage);
}

} // extern "C"
