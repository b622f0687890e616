// The menu widget (see the header): its ten-state animation, the label of
// each kind from the layout's label tables, the box with its outline under
// the clip of the uncovered width, and the column of choice marks beside it.
#include "game/ui/widget.h"

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/link_battle.h"
#include "game/ui/main_menu.h"
#include "game/ui/prim2d.h"
#include "game/ui/text.h"
#include "nubo/libgte.h"

extern "C" {
// Steps each pooled widget through its animation once per call, then adds its label, box and
// choice marks to one entry of the ordering table. The step comes first, so the drawing uses the
// state and shown width of the same frame. Primitives added later to that entry are drawn earlier,
// so the code queues from front to back: label, outline, grey tile, then the clip that uncovers
// them. The step, the label's pen and the marks share the widget record, and packets are written
// at the shared prim_cursor. Label data comes from this pair of tables, picked by region on each
// lookup.
const WidgetLabelTables *widget_label_tables[2] = {&widget_label_defaults[0], &widget_label_defaults[1]};
}

namespace {

constexpr int32_t kSlot = 0;                    // the nearest entry: widgets cover the rest of the frame
constexpr int32_t kScreenWidth = 320;
constexpr int32_t kScreenHeight[2] = {512, 480}; // by layout
constexpr int32_t kLastCounter = 16;            // 17 frames of opening, closing and the result's wait
constexpr int32_t kPauseFrames = 2;
constexpr int32_t kQuarterStep = 64;            // 16 steps of 64 make a quarter turn

constexpr int32_t kLabelDx = 7, kLabelDy = 8;
constexpr int32_t kLabelPage = 56;
constexpr int32_t kLabelClut = 0x7FF8;          // + the palette: 0 normal, 1 a pulse's dark half, 2 grey
constexpr int32_t kSecondClut = 0x4820;
constexpr int32_t kPaletteDark = 1, kPaletteGrey = 2;
constexpr int32_t kBoxGrey = 74, kColumnGrey = 206, kWhite = 255;
constexpr int32_t kRowAdvanceGap = 2;           // default rows: each sprite its width + 2 apart

// The pulse of a highlighted single-choice widget.
constexpr int32_t kPulseOffset = 682;
constexpr int32_t kPulseBase = 200;             // sprite flags: brightness (c >> 6) + 100

// The choice marks.
constexpr int32_t kMarkPage = 30, kMarkClut = 0x7F3A;
constexpr int32_t kMarkV = 16, kMarkW = 8, kMarkH = 16;
constexpr int32_t kMarkDx = 4, kMarkDy = 8, kMarkStep = 10;
constexpr int32_t kMarkSteady = 3072;           // rsin = -4096
constexpr int32_t kPhaseStep = 8;
constexpr int32_t kAsStored = 128;

// Kinds 2, 3, 5..7, 10, 11 and 12.
constexpr int32_t kKind2DividerX = 169, kKind2MarkX = 176, kKind2ValueX = 178, kKind2Mark = 69;
constexpr int32_t kKind3DividerX = 126, kKind3SecondX = 134;
constexpr int32_t kDividerDy = 6, kDividerHeight = 20;
constexpr int32_t kCaptionX[2] = {37, 59}, kTensX = 45, kUnitsX = 51, kDigitCell = 8;
constexpr int32_t kLevelSpriteX[2] = {7, 75}, kBarX = 25, kBarStep = 3, kBarWidth = 2, kBarHeight = 16;
constexpr int32_t kReverseSprite[2] = {12, 13};

// A region other than 1 counts as layout 0, so the result can index the two-entry tables.
int Layout() { return region_id == 1 ? 1 : 0; }
const WidgetLabelTables &Labels() { return *widget_label_tables[Layout()]; }
P_TAG *Slot() { return prim2d_slot(kSlot); }

// How a label is drawn: its CLUT's palette and the sprite flags.
struct Pen {
    int32_t palette;
    int32_t flags;
};

int32_t SheetWidth(const uint8_t (*sheet)[4], int32_t count, int32_t index) {
    return sheet && index >= 0 && index < count ? sheet[index][2] : 0;
}

// Sprite `index` of a sheet at (x, y); its width, 0 outside the sheet.
int32_t SheetSprite(const uint8_t (*sheet)[4], int32_t count, int32_t index, int32_t x, int32_t y, int32_t clut,
                    int32_t flags) {
    // An index outside the sheet adds no packet and gives width 0, so a row that advances by the
    // returned width stays where it was.
    if (!sheet || index < 0 || index >= count) return 0;
    const UvRecord uv = {sheet[index][0], sheet[index][1], sheet[index][2], sheet[index][3]};
    prim_cursor = (uint8_t *)add_sprite(Slot(), prim_cursor, x, y, &uv, clut, flags);
    return uv.w;
}

int32_t Label(int32_t index, int32_t x, int32_t y, Pen pen) {
    const WidgetLabelTables &t = Labels();
    return SheetSprite(t.sheet, t.sheet_count, index, x, y, kLabelClut + pen.palette, pen.flags);
}

// Null stands for a missing table or an id past its end. Kind 2 also asks for id + 1, which can
// run off the table, so callers must accept null.
const uint8_t *Row8(int32_t id) {
    const WidgetLabelTables &t = Labels();
    return t.rows8 && id >= 0 && id < t.rows8_count ? t.rows8[id] : nullptr;
}

const uint8_t *Row4(int32_t id) {
    const WidgetLabelTables &t = Labels();
    return t.rows4 && id >= 0 && id < t.rows4_count ? t.rows4[id] : nullptr;
}

// Sprites first .. last of an 8-byte row from x, each advanced by its width;
// the row's end mark stops them. Returns the x after them.
int32_t RowRun(const uint8_t *row, int32_t first, int32_t last, int32_t x, int32_t y, Pen pen) {
    // Without a row the caller gets its own x back, as if the row were empty.
    if (!row) return x;
    for (int32_t k = first; k <= last; k++) {
        if (row[k] == LABEL_ROW_END) break;
        x += Label(row[k], x, y, pen);
    }
    return x;
}

void WhiteTile(int32_t x, int32_t y, int32_t w, int32_t h) {
    prim_cursor = (uint8_t *)add_tile(Slot(), prim_cursor, x, y, w, h, kWhite, kWhite, kWhite);
}

void Digit(int32_t digit, int32_t x, int32_t y, Pen pen) {
    const uint8_t *const cell = Labels().digit_strip;
    // The digits lie side by side in the strip, 8 texels apart: digit 7 starts at u = 56. Only
    // 0..9 are meaningful here, which the clamp in KindNumber ensures.
    const UvRecord uv = {(uint8_t)(digit * kDigitCell), cell[1], cell[2], cell[3]};
    prim_cursor = (uint8_t *)add_sprite(Slot(), prim_cursor, x, y, &uv, kLabelClut + pen.palette, pen.flags);
}

// The number of kinds 5, 6 and 7, kept to the two digits it has room for.
int32_t KindNumber(int32_t kind) {
    // The cast makes the subtraction signed, so fewer than two cars gives a negative value that
    // becomes 0 and not a huge one. A value of 120 becomes 99, keeping both n / 10 and n % 10
    // single digits.
    const int32_t value = kind == 5 ? NumLaps : kind == 6 ? (int32_t)NumCars - 2 : car_variant + 1;
    return value < 0 ? 0 : value > 99 ? 99 : value;
}

void DrawLabel(const widget &w, Pen pen) {
    const WidgetLabelTables &t = Labels();
    const int32_t x = w.x, y = w.y, lx = x + kLabelDx, ly = y + kLabelDy, id = w.label;
    switch (w.kind) {
    case 0: Label(id, lx, ly, pen); return;
    case 2: {
        RowRun(Row8(id), 0, 6, lx, ly, pen);
        WhiteTile(x + kKind2DividerX, y + kDividerDy, 1, kDividerHeight);
        Label(kKind2Mark, x + kKind2MarkX, ly, pen);
        const uint8_t *const second = Row8(id + 1);
        // The value shown after the divider is the seventh entry of the following row, placed
        // after the width of the mark sprite. A missing row or an end mark there leaves the value
        // out.
        if (second && second[6] != LABEL_ROW_END)
            Label(second[6], x + kKind2ValueX + SheetWidth(t.sheet, t.sheet_count, kKind2Mark), ly, pen);
        return;
    }
    case 3:
        RowRun(Row8(id), 0, 3, lx, ly, pen);
        WhiteTile(x + kKind3DividerX, y + kDividerDy, 1, kDividerHeight);
        // The right half starts at entry 4 whatever the left half held: an end mark among entries
        // 0..3 ends only the left run.
        RowRun(Row8(id), 4, 6, x + kKind3SecondX, ly, pen);
        return;
    case 5:
    case 6:
    case 7: {
        Label(id, lx, ly, pen);
        const int32_t n = KindNumber(w.kind);
        Label(t.captions[0], x + kCaptionX[0], ly, pen);
        // Both digits are drawn even below ten, so 3 appears as 0 and 3 and the second caption can
        // keep its fixed place.
        Digit(n / 10, x + kTensX, ly, pen);
        Digit(n % 10, x + kUnitsX, ly, pen);
        Label(t.captions[1], x + kCaptionX[1], ly, pen);
        return;
    }
    case 10:
    case 11: {
        Label(t.level_sprites[0], x + kLevelSpriteX[0], ly, pen);
        Label(t.level_sprites[1], x + kLevelSpriteX[1], ly, pen);
        const int32_t bars = w.kind == 10 ? game_options.music_volume : game_options.effect_volume;
        // One bar per volume step, 2 wide and 3 apart, which leaves a gap of one pixel. Up to 17
        // bars end before the second sprite at x + 75; volume 0 draws none.
        for (int32_t i = 0; i < bars; i++) WhiteTile(x + kBarX + kBarStep * i, ly, kBarWidth, kBarHeight);
        return;
    }
    case 12: {
        // The course index is checked against the flag table before it is read. A flagged course
        // shows one more entry of the row, the seventh.
        const bool flagged = t.course_flags && CourseIndex >= 0 && CourseIndex < t.course_flag_count &&
                             t.course_flags[CourseIndex] == 1;
        RowRun(Row8(id), 0, flagged ? 6 : 5, lx, ly, pen);
        return;
    }
    case WIDGET_KIND_WAIT:
        prim_cursor = (uint8_t *)add_text(Slot(), prim_cursor, lx, ly, "PLEASE WAIT", kLabelClut, 1, 0);
        return;
    case WIDGET_KIND_SECOND:
        SheetSprite(t.second_sheet, t.second_sheet_count, id, lx, ly, kSecondClut + pen.palette, pen.flags);
        return;
    case 1:
    case 4:
    case 8:
    case 9: {
        const uint8_t *const row = Row4(id);
        int32_t cx = lx;
        // cx starts at the label's left edge and moves on with each sprite, so the suffix of kinds
        // 4, 8 and 9 follows the row directly, or stands alone when there is no row.
        for (int32_t k = 0; row && k < 4 && row[k] != LABEL_ROW_END; k++)
            cx += Label(row[k], cx, ly, pen) + kRowAdvanceGap;
        if (w.kind == 4) Label(kReverseSprite[ReverseCourse == 1 ? 1 : 0], cx, ly, pen);
        if (w.kind == 8 || w.kind == 9)
            prim_cursor = (uint8_t *)add_text(Slot(), prim_cursor, cx, ly, w.kind == 8 ? "1" : "2",
                                              kLabelClut + pen.palette, 0, pen.flags);
        return;
    }
    default: return;  // 13..125, 128..255: the box alone
    }
}

// Capped at the eight bytes of choices, so the drawing loop cannot read past the array.
int32_t ChoiceCount(const widget &w) { return w.choice_count < WIDGET_CHOICES ? (int32_t)w.choice_count : (int32_t)WIDGET_CHOICES; }

// The palette and flags of the label in the widget's state.
Pen LabelPen(const widget &w) {
    // The order of the tests is the priority: a result overrides the disabled flag, and disabled
    // overrides the pulse. In the result states only a first choice of exactly 1 keeps the normal
    // palette.
    if (w.state == WIDGET_RESULT_WAIT || w.state == WIDGET_RESULT)
        return {w.choices[0] == 1 ? 0 : kPaletteGrey, 0};
    if (w.disabled == 1) return {kPaletteGrey, 0};
    // Bit 1 is tested, not equality, so choice values 2 and 3 both pulse while 4 does not.
    if (w.state == WIDGET_OPEN && w.choice_count == 1 && (w.choices[0] & 2)) {
        // One turn is 4096, so phase * 16 makes a full turn as the phase byte wraps and the pulse
        // has no jump. The bright half runs from flags 200 at c = 0 to 328 at c = 4096; the
        // negative half uses the dark palette.
        const int32_t c = rcos(w.phase * 16 - kPulseOffset);
        if (c < 0) return {kPaletteDark, 0};
        return {0, (c >> 6) * 2 + kPulseBase};
    }
    return {0, 0};
}

// Counter 0..last, then the next state with the counter back at 0.
void Count(widget &w, int32_t last, uint8_t next) {
    // The frame that finds the counter at last still belongs to the old state, so a phase takes
    // last + 1 calls: 17 for kLastCounter. Resetting the counter here lets the next phase start
    // from 0.
    if (w.counter >= last) {
        w.counter = 0;
        w.state = next;
    } else {
        w.counter++;
    }
}

void Step(widget &w) {
    switch (w.state) {
    case WIDGET_START:
        w.counter = 0;
        w.shown_width = 0;
        w.shown_height = w.height;
        // The casts to 16 bits keep a negative x from spreading its sign into the y half. Draw
        // unpacks both for the clip, which therefore stays where the widget opened even if x or y
        // changes later.
        w.saved_position = (uint32_t)(uint16_t)w.x | (uint32_t)(uint16_t)w.y << 16;
        w.choices[0] = 0;
        w.state = WIDGET_OPENING;
        break;
    case WIDGET_OPENING:
        // A sine quarter turn opens fast and settles slowly: counter 0 gives 0, counter 8 about
        // 141 of a width of 200, and counter 16 the exact full width.
        w.shown_width = (int16_t)(rsin(w.counter * kQuarterStep) * w.width / 4096);
        Count(w, kLastCounter, WIDGET_OPEN);
        break;
    case WIDGET_CLOSING:
        // The cosine runs the other way, from full width at counter 0 to nothing at 16, so the
        // clip is empty in the closed states that follow.
        w.shown_width = (int16_t)(rcos(w.counter * kQuarterStep) * w.width / 4096);
        Count(w, kLastCounter, WIDGET_CLOSED_PAUSE);
        break;
    case WIDGET_CLOSED_PAUSE:
        Count(w, kPauseFrames - 1, (uint8_t)(w.close_target ? WIDGET_CLOSED_KEPT : WIDGET_CLOSED));
        break;
    case WIDGET_RESULT_PAUSE: Count(w, kPauseFrames - 1, WIDGET_RESULT_WAIT); break;
    case WIDGET_RESULT_WAIT: Count(w, kLastCounter, WIDGET_RESULT); break;
    default: break;
    }
}

// The choice mark's cell: u from the sine of f, 8 texels further per g.
int32_t MarkU(uint8_t choice, uint8_t phase) {
    // Masking wraps the angle into one turn: phase 0 gives 2048, where the sine is 0.
    const int32_t pulse = ((phase - 128) * 16) & 0xFFF;
    int32_t f = kMarkSteady, g = 1;
    switch (choice) {
    case 1: g = 4; break;
    case 2: f = pulse; break;
    case 3:
    case 4: f = pulse, g = 4; break;
    default: break;
    }
    // The division by 2049 truncates to -1, 0 or 1, changing where the sine passes half its peak.
    // Choice 0 stays at u = 208 and choice 1 at 232; choice 2 moves through 208, 216 and 224,
    // choices 3 and 4 through 232, 240 and 248. The mask turns the negative sums into these byte
    // values.
    return (8 * (rsin(f) / 2049) + 8 * g - 48) & 0xFF;
}

void Draw(int32_t n, const widget &w) {
    P_TAG *const slot = Slot();
    // Queued first and so carried out last: it gives the whole screen back to whatever is drawn
    // after this widget.
    prim_cursor = (uint8_t *)add_area(slot, prim_cursor, 0, 0, kScreenWidth, kScreenHeight[Layout()]);
    DrawLabel(w, LabelPen(w));
    // Follows the label in the code so that it takes effect before it; the label's sprites carry
    // no texture page of their own.
    prim_cursor = (uint8_t *)add_drawmode(slot, prim_cursor, kLabelPage);
    draw_widget_frame(w.x, w.y, w.width, w.height, kBoxGrey, kBoxGrey, kBoxGrey);
    const int16_t saved_x = (int16_t)(w.saved_position & 0xFFFF), saved_y = (int16_t)(w.saved_position >> 16);
    // Queued after the label and box, so it limits them to the uncovered width. The marks are
    // queued later still and are drawn before this clip applies, which lets them sit just outside
    // the uncovered edge.
    prim_cursor = (uint8_t *)add_area(slot, prim_cursor, saved_x, saved_y, w.shown_width, w.shown_height);
    // The marks ride on the moving edge of the box and are left out in states 4 to 6, when the
    // widget is shut.
    if (w.state < WIDGET_CLOSED_PAUSE || w.state > WIDGET_CLOSED_KEPT) draw_widget_choices(n, w.x + w.shown_width, w.y);
}

} // namespace

extern "C" {

int32_t draw_widget(int32_t n) {
    if (!widget_pool || n < 0 || n >= widget_count) return 1;
    widget &w = widget_pool[n];
    Step(w);
    Draw(n, w);
    return 1;
}

void draw_widget_frame(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
    P_TAG *const slot = Slot();
    // The lines lie on the last column and row of the tile, which is h - 2 high: with y = 10 and h
    // = 24 both end at row 31.
    const int32_t right = x + w - 1, bottom = y + h - 3;
    add_partial_line(slot, x, y, right, y, 256, 0, kWhite, kWhite, kWhite, -1);
    add_partial_line(slot, x, bottom, right, bottom, 256, 0, kWhite, kWhite, kWhite, -1);
    add_partial_line(slot, x, y, x, bottom, 256, 0, kWhite, kWhite, kWhite, -1);
    add_partial_line(slot, right, y, right, bottom, 256, 0, kWhite, kWhite, kWhite, -1);
    prim_cursor = (uint8_t *)add_tile(slot, prim_cursor, x, y, w, h - 2, r, g, b);
}

void draw_widget_choices(int32_t n, int32_t x, int32_t y) {
    if (!widget_pool || n < 0 || n >= widget_count) return;
    widget &w = widget_pool[n];
    const int32_t count = ChoiceCount(w);
    // With no choices a single white line closes the box's uncovered edge, and the phase stands
    // still.
    if (count == 0) {
        WhiteTile(x, y, 1, w.height);
        return;
    }
    for (int32_t i = 0; i < count; i++)
        prim_cursor = (uint8_t *)add_sprite_page(Slot(), prim_cursor, x + kMarkDx + kMarkStep * i, y + kMarkDy, kMarkW,
                                                 kMarkH, MarkU(w.choices[i], w.phase), kMarkV, kMarkPage, kMarkClut,
                                                 0, kAsStored);
    // Advanced after the loop so all the marks of a frame share one phase. It wraps after 32
    // draws, and a second call in the same frame would double the pulse's speed.
    w.phase = (uint8_t)(w.phase + kPhaseStep);
    // Queued after the marks so it lies beneath them. Three marks give a width of 36: the last
    // covers x + 24 to x + 31, leaving 4 pixels on either side.
    draw_widget_frame(x, y, kMarkStep * count + 6, w.height, kColumnGrey, kColumnGrey, kColumnGrey);
}

void draw_main_menu_widgets(void) {
    const int32_t count = main_menu_items + link_cable_present();
    for (int32_t i = 0; i < count; i++) {
        // Outside layout 1 the third item follows the second port on every frame, so its label
        // turns grey or normal again as a pad goes or comes. The flag changes only how the label
        // is drawn here.
        if (i == 2 && Layout() != 1 && widget_pool && i < widget_count)
            widget_pool[i].disabled = pad_records[1].scheme == PAD_SCHEME_NONE ? 1 : 0;
        draw_widget(i);
    }
}

} // extern "C"
