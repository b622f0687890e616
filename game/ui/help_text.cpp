// Help texts (see the header): the machine that types a text of the message
// block into its area window page by page, with the "next" marker and START
// between pages, the control codes for speed, value and picture; the route
// menu's help window and picture panel; the name-entry and new-car panels;
// and the finishing of a typing caption on confirm.
//
// Texts are disc data: every page header and every page's codes are walked
// inside the installed message block before they are used, and a page that
// would run past its end ends the text there.
#include "game/ui/help_text.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/implementer_data.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/selection_panels.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/text.h"

extern "C" {
help_text menu_help_text;
int32_t help_panel_cursor;
int32_t help_panel_value;
}

namespace {

constexpr int32_t kJapanese = 1;
constexpr int32_t kPageHeaderBytes = 6;
constexpr uint16_t kPicture = 0x6003, kValue = 0x6004, kSpeed = 0x6005;
constexpr int32_t kTurnSound = 3;          // menu sound of the page turn
constexpr int32_t kWindowOpen = AREA_WINDOW_OPEN, kWindowClosed = AREA_WINDOW_CLOSED;
constexpr uint8_t kNoPicture = 255;
constexpr int32_t kPanelX = 120, kPanelY = 96, kPanelWidth = 80, kPanelHeight = 180;
constexpr size_t kPictureRecordBytes = 16384;
constexpr int32_t kPictures = 5;           // picture numbers 1..5
constexpr int32_t kDark = 8;

enum : uint8_t { kStart = 0, kType = 1, kWhole = 2, kNextPage = 3, kLast = 4, kWaitWindow = 5 };

bool Japanese() { return region_id == kJapanese; }

uint16_t U16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// The end of the text a cursor lies in: the installed block's end.
const uint8_t *TextEnd() { return message_table.end; }

// The codes after the page header at `at`, walked as the drawer walks them
// (a control code and its value count as none): the first byte after the
// page, or null when the header or its codes run past `end`.
const uint8_t *PageEnd(const uint8_t *at, const uint8_t *end) {
    if (!at || !end || at > end || end - at < kPageHeaderBytes) return nullptr;
    const int32_t codes = at[2];
    const uint8_t *p = at + kPageHeaderBytes;
    for (int32_t counted = 0; counted < codes;) {
        if (end - p < 2) return nullptr;
        const uint16_t code = U16(p);
        p += 2;
        if (code == kPicture || code == kValue || code == kSpeed) {
            if (end - p < 2) return nullptr;
            p += 2;
            continue;
        }
        ++counted;
    }
    return p;
}

void ClearCells(help_text &h) {
    h.shown = 0;
    memset(h.glyph_cells, 0, sizeof h.glyph_cells);
}

// Reads the page header at `at` into the record; false (the text ended,
// nothing shown) when the page does not lie inside the block.
bool ReadPage(help_text &h, const uint8_t *at) {
    h.revealed = 0;
    h.frame_counter = 0;
    h.speed = 1;
    h.speed_counter = 0;
    ClearCells(h);
    if (!PageEnd(at, TextEnd())) {
        h.cursor = nullptr;
        h.codes = h.tail_codes = 0;
        h.state = kLast;
        return false;
    }
    const uint16_t word = U16(at);
    h.duration = (int16_t)(word & 0xFFF);
    h.page_wait = (uint8_t)(word >> 12);
    h.codes = at[2];
    h.tail_codes = at[3];
    h.cursor = (const uint16_t *)(at + kPageHeaderBytes);
    return true;
}

int32_t Typable(const help_text &h) { return h.codes > h.tail_codes ? h.codes - h.tail_codes : 0; }

// The control codes up to the revealed code: picture, value and speed.
void ReadControls(help_text &h) {
    if (!h.cursor) return;
    const uint8_t *p = (const uint8_t *)h.cursor;
    for (int32_t counted = 0; counted < h.revealed;) {
        const uint16_t code = U16(p);
        p += 2;
        if (code == kPicture || code == kValue || code == kSpeed) {
            const uint16_t value = U16(p);
            p += 2;
            if (code == kPicture) h.picture = (uint8_t)value;
            else if (code == kValue) h.code_value = (int16_t)value;
            else h.speed = (int16_t)value;
            continue;
        }
        ++counted;
    }
}

bool WindowIs(int32_t n, int32_t state) {
    return n >= 0 && n < area_window_count && area_window_pool[n].state == state;
}

bool StartPressed() { return (pad_records[0].pressed & PAD_START) != 0; }
bool ConfirmPressed() { return pad_records[0].edges[2] != 0; }

void DrawPage(int32_t x, int32_t y, help_text &h) {
    // The drawer shows the revealed codes less the tail.
    draw_message_text(x, y, &h, 1, HELP_TEXT_CLUT);
}

void NextMarker(int32_t x, int32_t y) {
    const PanelSprite &m = help_next_marker;
    const bool j = Japanese();
    const UvRecord uv = {m.u, m.v, m.w, m.h};
    prim_cursor = (uint8_t *)add_sprite(prim2d_slot(0), prim_cursor, x + (j ? 271 : 269), y + (j ? 50 : 88), &uv,
                                        m.clut, 0);
}

// ---- picture panel ------------------------------------------------------------------------------------------------

void PanelTile(int32_t level, bool semi) {
    P_TAG *const slot = prim2d_slot(1);
    prim_cursor = (uint8_t *)(semi ? add_tile_semi(slot, prim_cursor, kPanelX, kPanelY, kPanelWidth, kPanelHeight,
                                                   level, level, level)
                                   : add_tile(slot, prim_cursor, kPanelX, kPanelY, kPanelWidth, kPanelHeight, level,
                                              level, level));
}

void PanelPicture(int32_t semi, int32_t brightness) {
    const PanelSprite &s = help_picture_sprite;
    if (brightness > 255) brightness = 255;
    prim_cursor = (uint8_t *)add_sprite_page(prim2d_slot(0), prim_cursor, kPanelX, kPanelY, kPanelWidth,
                                             kPanelHeight, s.u, s.v, s.page, s.clut, semi, brightness);
}

void UploadPanelPicture(const help_text &h) {
    const int32_t n = h.picture_shown;
    if (n < 1 || n > kPictures || !h.picture_records) return;
    const uint8_t *p = h.picture_records + (size_t)(n - 1) * kPictureRecordBytes;
    if (picture_fits(p, kPictureRecordBytes)) load_tex_image(p);
}

// The help window and text shared by the route menu and the two panels.
void HelpWindow(help_text &h) {
    const int32_t n = h.window;
    if (n < 0 || n >= area_window_count) return;
    const area_window &w = area_window_pool[n];
    if (w.state != kWindowOpen) {
        update_area_window(n);
        return;
    }
    set_menu_guide(1, 1, 0);
    skip_list_to_end(&h);
    update_help_text(w.x0 + 10, w.y0 + 40, &h);
    update_area_window(n);
}

int32_t ChoicePanel(int32_t cursor_wanted, int32_t row_byte) {
    help_text &h = menu_help_text;
    int32_t result = 0;
    HelpWindow(h);
    if (h.text_id > 33 && area_window_count > 0) {
        area_window &w = area_window_pool[0];
        if (w.state == kWindowClosed && help_panel_cursor == cursor_wanted) w.state = AREA_WINDOW_PREPARE;
        if (w.state < AREA_WINDOW_SINK) {
            draw_select_arrows(160, 204, 48, 0, help_panel_value, 0, 4);
            result = update_icon_sprite(SelectionRows[0][row_byte]);
        }
    }
    set_menu_guide(1, 1, 0);
    return result;
}

} // namespace

extern "C" {

void update_help_text(int32_t x, int32_t y, help_text *help) {
    if (!help) return;
    help_text &h = *help;
    if (h.text_id != h.shown_id) {
        h.shown_id = h.text_id;
        h.state = kStart;
    }
    if (h.text_id < 0 || h.state > kWaitWindow) return;
    switch (h.state) {
    case kStart: {
        const int32_t id = h.text_id % MESSAGE_TEXTS;
        h.page = 1;
        h.page_count = message_table.page_counts ? message_table.page_counts[id] : 0;
        h.picture = kNoPicture;
        h.state = kWaitWindow;
        ReadPage(h, message_table.texts[id]);
        if (h.state == kLast) h.page_count = 1;
        else h.state = kWaitWindow;
        return;
    }
    case kWaitWindow:
        if (WindowIs(h.window, kWindowOpen)) h.state = kType;
        return;
    case kType: {
        const int32_t end = Typable(h);
        if ((int32_t)h.frame_counter < h.duration) ++h.frame_counter;
        if (h.revealed < end && ++h.speed_counter >= h.speed) {
            h.speed_counter = 0;
            ++h.revealed;
        }
        const uint8_t picture = h.picture;
        ReadControls(h);
        if (h.picture != picture) {
            h.picture_shown = h.picture;
            h.picture_phase = 0;
            h.picture_counter = 0;
        }
        if (!Japanese() && h.revealed >= end && h.page_wait <= 1) h.frame_counter = (uint32_t)h.duration;
        if ((int32_t)h.frame_counter >= h.duration) {
            if (h.page_wait == 1) {
                NextMarker(x, y);
                if (StartPressed()) {
                    play_se(kTurnSound);
                    h.revealed = h.codes;
                    h.state = kNextPage;
                }
            } else if (!Japanese() || h.page_wait == 0) {
                // The Japanese layout keeps a page of wait 2 and above.
                h.revealed = h.codes;
                h.state = kNextPage;
            }
        }
        DrawPage(x, y, h);
        return;
    }
    case kNextPage: {
        if (h.page < h.page_count) {
            const uint8_t *const next = PageEnd((const uint8_t *)h.cursor - kPageHeaderBytes, TextEnd());
            ++h.page;
            if (ReadPage(h, next)) h.state = kType;
            if (h.page >= h.page_count) h.page_wait = 0;
            DrawPage(x, y, h);
            return;
        }
        h.page_wait = 0;
        h.state = kLast;
        DrawPage(x, y, h);
        return;
    }
    default:
        DrawPage(x, y, h);
        return;
    }
}

void skip_list_to_end(help_text *caption) {
    if (!caption || caption->state == kLast) return;
    const int32_t length = Typable(*caption);
    if (caption->revealed >= length || !ConfirmPressed()) return;
    play_se(kTurnSound);
    caption->revealed = (int16_t)(length - 1);
    // Help texts have no scroll.
}

void route_help_panel(void) { HelpWindow(menu_help_text); }

void picture_panel_step(void) {
    help_text &h = menu_help_text;
    const int32_t c = h.picture_counter;
    switch (h.picture_phase) {
    case 254:
        h.picture = h.picture_shown = kNoPicture;
        h.picture_phase = 252;
        h.picture_counter = 0;
        break;
    case 252:
        init_stripe_box(0, kPanelX, kPanelY, kPanelWidth, kPanelHeight, 0, 0);
        h.picture_phase = 251;
        break;
    case 251:
        if (update_stripe_box(0) == 1) h.picture_phase = 255;
        break;
    case 255:
        update_stripe_box(0);
        PanelTile(c, true);
        if (c + 8 >= 124) {
            h.picture_phase = 2;
            h.picture_counter = 0;
            if (h.window >= 0 && h.window < area_window_count) area_window_pool[h.window].start = 1;
        } else {
            h.picture_counter = (uint8_t)(c + 8);
        }
        break;
    case 0:
        if (c <= 2) {
            PanelTile(kDark, false);
            if (c == 1) UploadPanelPicture(h);
        } else {
            PanelPicture(0, 128);
        }
        if (c >= 20) {
            h.picture_phase = 1;
            h.picture_counter = 0;
        } else {
            h.picture_counter = (uint8_t)(c + 1);
        }
        break;
    case 1:
        PanelPicture(1, c);
        PanelPicture(0, 256 - 2 * c);
        if (c + 8 >= 128) {
            h.picture_phase = 2;
            h.picture_counter = 0;
        } else {
            h.picture_counter = (uint8_t)(c + 8);
        }
        break;
    case 253:
        break;
    default:
        if (h.picture_phase <= 250) {
            if (h.picture_shown < 128) PanelPicture(0, 128);
            PanelTile(kDark, false);
        }
        break;
    }
}

int32_t name_entry_panel(void) { return ChoicePanel(0, 0); }

int32_t new_car_panel(void) { return ChoicePanel(1, 1); }

} // extern "C"
