// The mode modules' shared menu steps (see the header).
#include "game/modes/mode_menu.h"

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/work_memory.h"
#include "game/modes/mode_race.h"
#include "game/race/controls.h"
#include "game/sound/sound.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_setups.h"
#include "game/ui/message_line.h"

namespace mode_menu {

namespace {
constexpr int32_t kEdgeDecide = 0, kEdgeCancel = 1;  // pad record menu edges
constexpr int32_t kSoundDecide = 1, kSoundBack = 2;
} // namespace

widget *Widget(int32_t n) { return widget_pool && n >= 0 && n < widget_count ? &widget_pool[n] : nullptr; }

// A widget outside the pool reads as closed, so `Gone` is true for it and `Shown` false, and
// screens need no null test of their own.
int32_t WidgetState(int32_t n) {
    const widget *w = Widget(n);
    return w ? (int32_t)w->state : (int32_t)WIDGET_CLOSED;
}

void SetWidgetState(int32_t n, int32_t state) {
    if (widget *w = Widget(n)) w->state = (uint8_t)state;
}

void SetChoice(int32_t n, uint8_t value) {
    if (widget *w = Widget(n)) w->choices[0] = value;
}

// The test relies on the order of the state values: states up to `WIDGET_OPEN` start closing,
// later ones stay as they are.
void SlideOut(int32_t n) {
    if (WidgetState(n) <= WIDGET_OPEN) SetWidgetState(n, WIDGET_CLOSING);
}

bool Shown(int32_t n) { return WidgetState(n) == WIDGET_OPEN; }

bool Gone(int32_t n) { return WidgetState(n) == WIDGET_CLOSED || WidgetState(n) == WIDGET_CLOSED_KEPT; }

intro_item *Intro() { return intro_item_pool && intro_item_count > 0 ? &intro_item_pool[0] : nullptr; }

area_window *Window(int32_t n) {
    return area_window_pool && n >= 0 && n < area_window_count ? &area_window_pool[n] : nullptr;
}

area_window *CarWindow() { return Window(0); }

bool Decide() { return pad_records[0].edges[kEdgeDecide] != 0; }

bool Cancel() { return pad_records[0].edges[kEdgeCancel] != 0; }

void LeaveFade() {
    prim_cursor = (uint8_t *)add_screen_fade(&cur_frame->ot[0][0], (kScreenFadeFrames - screen_fade) * 4, FADE_DARKEN);
}

// The fade is drawn before the step, so a start at 64 with step 2 draws level 0 and leaves 62 for
// the next frame.
void ResultFade(int32_t step) {
    LeaveFade();
    screen_fade = (int16_t)(screen_fade - step);
}

bool ResultMenuChoice(int32_t *cursor, int32_t count, int32_t first) {
    menu_cursor_input(0, CURSOR_WORD, cursor, count, 0);
    // Checked after the cursor step, so neither the row styling nor the caller sees a choice
    // outside the menu.
    if (*cursor < 0 || *cursor >= count) *cursor = 0;
    // All three rows are styled whatever `count` is; with two choices the third row stays unlit.
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t current = k == *cursor ? 1 : 0;
        set_message_line_style(first + k, current, current);
    }
    return Decide();
}

void LeaveResults(int32_t choice) {
    reset_job_counters();
    init_memory_pools();
    // At 64 the first `LeaveFade` draws level 0, so the darkening starts from the full picture.
    screen_fade = kScreenFadeFrames;
    job_arg = (uint16_t)(4 + choice);
}

message_line *Row(int32_t n) {
    return message_line_pool && n >= 0 && n < message_line_count ? &message_line_pool[n] : nullptr;
}

int32_t RowLetters(int32_t n) {
    const message_line *r = Row(n);
    return r ? r->letters_shown : 0;
}

int32_t RowState(int32_t n) {
    const message_line *r = Row(n);
    return r ? r->state : 0;
}

void Animate(int32_t first, int32_t last) {
    for (int32_t n = first; n <= last; ++n) result_row_anim(n);
}

void PutText(int32_t n, int32_t at, const char *text, int32_t count) {
    message_line *r = Row(n);
    if (!r) return;
    // The last character written is at `MESSAGE_LINE_TEXT` - 2 at most. `text` is not searched for
    // a terminator, so it must hold `count` characters, and none is added after them.
    for (int32_t k = 0; k < count && at + k < MESSAGE_LINE_TEXT - 1; ++k) r->text[at + k] = text[k];
}

CarOption CarOptionStep(int32_t first, uint8_t *option) {
    if (!Shown(first)) return kOptionWaits;
    // A stored 7 becomes 0 before the cursor reads it; the second check holds what the cursor
    // leaves to 1 at most.
    if (*option > 1) *option = 0;
    menu_cursor_input(0, CURSOR_BYTE, option, 2, 0);
    if (*option > 1) *option = 1;
    SetChoice(first, *option == 0 ? kHighlighted : kNormal);
    SetChoice(first + 1, *option == 1 ? kHighlighted : kNormal);
    if (Decide()) {
        play_se(kSoundDecide);
        // Must follow the highlighting above, which would overwrite the mark. The widgets stay
        // open, so a caller that keeps calling after this can get a second decision.
        SetChoice(first + *option, kChosen);
        return kOptionDecided;
    }
    if (Cancel()) {
        play_se(kSoundBack);
        // Once the first widget is closing, `Shown` fails and further calls only wait.
        SlideOut(first);
        SlideOut(first + 1);
        return kOptionCancelled;
    }
    return kOptionWaits;
}

} // namespace mode_menu
