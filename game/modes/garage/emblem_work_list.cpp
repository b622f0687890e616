// The list of the three emblem work files in the memory-card dialog's window
// (area windows of kind 14): per file its number, a dash when it is empty or
// its letter and its editing time in hours and minutes, the dark bar under
// the dialog's cursor, and the rules between the columns. The editing times
// come from the card, so any value is shown within the five characters.
#include <stdint.h>

#include "game/core/implementer_data.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/garage/emblem_screen.h"
#include "game/saves/save_data.h"
#include "game/ui/area_window.h"
#include "game/ui/prim2d.h"
#include "game/ui/text.h"
#include "game/ui/widget.h"

namespace {

constexpr int32_t kLabelPage = 56, kTextClut = 0x7FF8;
constexpr int32_t kTitleLabels[3] = {93, 42, 43};
constexpr int32_t kTitleX[3] = {8, 36, 92};
constexpr int32_t kTitleDy = 32;
constexpr int32_t kRowOffsets[MARK_FILES] = {48, 72, 96};
constexpr int32_t kTitleOffset = 8;
constexpr int32_t kLineDy = 24;                  // a row's line below its offset
constexpr int32_t kNumberDx = 8, kFileDx = 36, kTimeDx = 92;
constexpr int32_t kDashDy = 32, kDashWidth = 36, kDashHeight = 2;
constexpr int32_t kCursorDy = 20, kCursorHeight = 24, kCursorGrey = 32;
constexpr int32_t kRuleDy = 52, kRuleHeight = 2;
constexpr int32_t kColumnBars[2] = {28, 84}, kBarWidth = 2, kBarHeight = 16;
constexpr int32_t kWhite = 255;
constexpr int32_t kFileIcon = 46;                // our choice: the editor's small icon
constexpr int32_t kIconPageX = 704, kIconPageY = 0;
// Frames a minute at 60 and at 50 Hz; the longest time shown, 99:59.
constexpr int32_t kMinuteFrames[2] = {3000, 3600};
constexpr int32_t kMostMinutes = 5999;

int32_t Layout() { return region_id == 1 ? 1 : 0; }

void *Label(P_TAG *ot, void *p, int32_t index, int32_t x, int32_t y) {
    const WidgetLabelTables *t = widget_label_tables[Layout()];
    if (!t || !t->sheet || index < 0 || index >= t->sheet_count) return p;
    const uint8_t *const c = t->sheet[index];
    const UvRecord uv = {c[0], c[1], c[2], c[3]};
    return add_sprite(ot, p, x, y, &uv, kTextClut, 0);
}

void *Icon(P_TAG *ot, void *p, int32_t icon, int32_t x, int32_t y, int32_t *width) {
    const EditorIcon &c = editor_icons[editor_icon_index[icon]];
    *width = c.w;
    return add_sprite_page(ot, p, x, y, c.w, c.h, c.u, c.v, GetTPage(0, 0, kIconPageX, kIconPageY), c.clut, 0, 128);
}

} // namespace

extern "C" {

// "hh:mm" of an editing time in frames; "--:--" for a negative one.
void emblem_work_time(int32_t frames, char out[6]) {
    if (frames < 0) {
        out[0] = out[1] = out[3] = out[4] = '-';
    } else {
        int32_t m = frames / kMinuteFrames[video_60hz ? 1 : 0];
        if (m > kMostMinutes) m = kMostMinutes;
        out[0] = (char)('0' + m / 600);
        out[1] = (char)('0' + m / 60 % 10);
        out[3] = (char)('0' + m % 60 / 10);
        out[4] = (char)('0' + m % 10);
    }
    out[2] = ':';
    out[5] = 0;
}

void *emblem_work_list(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *) {
    if (!area_window_pool || n < 0 || n >= area_window_count) return packet;
    const area_window &w = area_window_pool[n];
    const int32_t x = w.x, y = w.y;
    void *p = packet;
    if (card_slot_cursor < MARK_FILES)
        p = add_tile_semi(ot, p, x, y + kRowOffsets[card_slot_cursor] + kCursorDy, w.width, kCursorHeight,
                          kCursorGrey, kCursorGrey, kCursorGrey);
    for (int32_t k = 0; k < 3; ++k) p = Label(ot, p, kTitleLabels[k], x + kTitleX[k], y + kTitleDy);
    for (int32_t i = 0; i < MARK_FILES; ++i) {
        const int32_t offset = kRowOffsets[i], line = y + kLineDy + offset;
        const char number[2] = {(char)('1' + i), 0};
        p = add_text(ot, p, x + kNumberDx, line, number, kTextClut, 0, 0);
        const int32_t time = mark_table[i];
        if (time == -1) {
            p = add_tile(ot, p, x + kFileDx, y + kDashDy + offset, kDashWidth, kDashHeight, kWhite, kWhite, kWhite);
            continue;
        }
        // The icon leaves its own page in force: the labels' page is set
        // again after it for what is drawn later (linked earlier): the
        // title, this row's number and the rows above.
        p = add_drawmode(ot, p, kLabelPage);
        int32_t icon_width = 0;
        p = Icon(ot, p, kFileIcon, x + kFileDx, line, &icon_width);
        const char letter[2] = {(char)('A' + i), 0};
        p = add_text(ot, p, x + kFileDx + icon_width, line, letter, kTextClut, 0, 0);
        char text[6];
        emblem_work_time(time, text);
        p = add_text(ot, p, x + kTimeDx, line, text, kTextClut, 0, 0);
    }
    p = add_tile(ot, p, x, y + kRuleDy, w.width, kRuleHeight, kWhite, kWhite, kWhite);
    const int32_t bar_rows[4] = {kTitleOffset, kRowOffsets[0], kRowOffsets[1], kRowOffsets[2]};
    for (int32_t offset : bar_rows)
        for (int32_t bar : kColumnBars)
            p = add_tile(ot, p, x + bar, y + kLineDy + offset, kBarWidth, kBarHeight, kWhite, kWhite, kWhite);
    return add_drawmode(ot, p, kLabelPage);
}

} // extern "C"
