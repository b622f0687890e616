// The emblem editor's tool panel: the table of its 53 rows (the buttons, the
// controls that hold the pointer while the main button is down, the preview
// and the canvas), each row's action and drawing, the colour read-out, the
// dialogs with their fade-out and the jobs they lead to, the frame end of the
// editor's jobs, the return jobs after the memory-card dialog and the work
// file that the card layer saves and loads.
#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/modes/garage/emblem_data.h"
#include "game/modes/garage/emblem_image.h"
#include "game/modes/garage/emblem_pointer.h"
#include "game/modes/garage/emblem_screen.h"
#include "game/modes/garage/garage_state.h"
#include "game/modes/mode_menu.h"
#include "game/race/controls.h"
#include "game/race/small_routines.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/card_dialog.h"
#include "game/ui/help_text.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/widget.h"
#include "sdk/libgpu.h"

namespace {

// Each frame panel_run lets the row that holds the pointer act alone, or else walks the rows in
// order until one takes it, then draws them unless a dialog is up. The rows share three blocks: P
// has the capture, fade and dialog flags, E the drawing settings, S the lit buttons, message and
// grab offsets. A dialog is a row that keeps the capture over many frames; emblem_frame_end counts
// its fade down from 64, and at 0 the row enters the next job. panel_run with a negative argument
// must come first, as it fills the index that Row reads.
EditorPointer &P = garage_state.pointer;
EmblemEditorState &E = garage_state.editor;
EmblemPanelState &S = garage_state.panel;

// Sound effects.
constexpr int32_t kSoundStep = 0, kSoundConfirm = 1, kSoundGlide = 3, kSoundRefusal = 4;

// Jobs.
constexpr uint16_t kJobEntrance = 0x0304;
constexpr uint16_t kJobEmblemChoice = 0x0145; // 1.69
constexpr uint16_t kJobCardDialog = 0x0147;   // 1.71
constexpr uint16_t kJobGarageMenu = 0x0127;   // 1.39

// The memory-card dialog's kinds the editor sets.
constexpr uint16_t kCardWork = 6, kCardApplied = 7;

// Rows of the panel.
enum : int32_t {
    kRowEmblemChoice = 0,
    kRowMove = 4,
    kRowSaveLoad = 6,
    kRowAltFunction = 7,
    kRowPen = 9,
    kRowLine = 11,
    kRowFill = 12,
    kRowEraser = 14,
    kRowApply = 17,
    kRowLeave = 18,
    kRowFrontLayer = 19,
    kRowBackLayer = 20,
    kRowFirstSwatch = 21,
    kRowLastButton = 35,        // the last row that L1 navigation reaches
    kRowScrollUp = 36,
    kRowFirstColour = 40,
    kRowHorizontalBar = 46,
    kRowVerticalBar = 47,
    kRowFirstSlider = 48,
    kRowPreview = 51,
};

// Counted in drawn frames: the row's draw routine takes one off, so the count stands still while a
// dialog suppresses drawing.
constexpr int16_t kLit = 7;               // frames a button stays lit
// The rectangle, as x, y, width and height, that the pointer returns to whenever no control
// confines it.
constexpr int16_t kFreeRoom[4] = {13, 63, 294, 346};
constexpr int32_t kCanvasCentre[2] = {146, 199};
constexpr int32_t kFadeFrames = 64;
constexpr int32_t kFadePage = 0x45;       // the fade darkens
constexpr int32_t kMessageX = 22, kMessageY = 320;
constexpr uint8_t kMessageShown = 4;      // the help text's state once typed in whole
constexpr int32_t kFrameFlags = 0x1004E;
constexpr int32_t kComponentMax = 31;

// Messages of the dialogs.
constexpr int8_t kMessageEmblemChoice = 3, kMessageSaveLoad = 4, kMessageApply = 5, kMessageApplyAgain = 6,
                 kMessageLeave = 7;

// Dialog flags.
constexpr uint8_t kDialogWindow = 1, kDialogWidgets = 2, kDialogMessage = 4;

// Choice widgets' choice bytes.
constexpr uint8_t kChoiceNormal = mode_menu::kNormal, kChoiceChosen = mode_menu::kChosen,
                  kChoiceHighlighted = mode_menu::kHighlighted;

// The dialog's answers.
enum : uint8_t { kChoiceYes = 0, kChoiceNo = 1, kYesConfirmed = 2, kNoConfirmed = 3, kYesTwice = 4 };

// The scroll bars: the horizontal one 112 pixels from x 90, the vertical one
// 224 lines from y 87.
struct Bar {
    int16_t x, y, w, h;
    int16_t length, start;
};
// Each track's length equals its drawn width or height, and start equals its first pixel, so the
// same knob arithmetic serves both directions.
constexpr Bar kBars[2] = {{90, 337, 112, 8, 112, 90}, {216, 87, 4, 224, 224, 87}};
constexpr int32_t kBarKnob = 204, kBarTrack = 77, kBarOutline = 136;

// The preview and its view rectangle.
constexpr int16_t kPreview[4] = {237, 71, 64, 128};

// The colour sliders: (149, y), 65 by 13; the pointer is held in 64 by 12.
constexpr int16_t kSliderX = 149, kSliderW = 65, kSliderH = 13;
constexpr int16_t kSliderY[3] = {355, 373, 391};

// The colour read-out.
constexpr int32_t kIconMarker = 69, kIconFrame = 70, kIconReadout = 46, kIconKnob = 71, kIconDigit0 = 59;
constexpr int32_t kKnobY[3] = {353, 371, 389}, kDigitY[3] = {356, 374, 392};

// Row 7's two icons and the layer thumbnails.
constexpr int32_t kIconAltButton = 16, kIconAltFunction = 18;
constexpr int32_t kThumbnailU[2] = {70, 2}; // front, back
constexpr int32_t kThumbnailTexels = 68;

constexpr int32_t kWhite = 255;

// ---- small helpers --------------------------------------------------------------------------------------------------

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

bool Pressed() { return (P.button_flags & EDITOR_MAIN_PRESS) != 0; }
bool Released() { return (P.button_flags & EDITOR_MAIN_RELEASE) != 0; }
bool Pulse() { return (P.button_flags & EDITOR_MAIN_PULSE) != 0; }
bool Captured() { return (P.editor_flags & EDITOR_CAPTURED) != 0; }
// The capture flag has to be tested too, because capture_row keeps its last value after LetGo and
// 0 is a valid row.
bool HeldBy(int32_t row) { return Captured() && (int32_t)P.capture_row == row; }

bool Clicked(int32_t row) { return Pressed() && !pointer_outside_button(row); }
bool PressedIn(int32_t x, int32_t y, int32_t w, int32_t h) { return Pressed() && !pointer_outside_rect(x, y, w, h); }

void Light(int32_t row) { S.flash[row] = kLit; }

// A control takes the pointer: it holds it in the rectangle until the main
// button is let go.
void Take(int32_t row, int32_t x, int32_t y, int32_t w, int32_t h) {
    P.editor_flags |= EDITOR_CAPTURED;
    P.capture_row = (uint32_t)row;
    confine_pointer(x, y, w, h);
}

void LetGo() {
    P.editor_flags &= ~EDITOR_CAPTURED;
    confine_pointer(kFreeRoom[0], kFreeRoom[1], kFreeRoom[2], kFreeRoom[3]);
}

// Never below 1, so the divisions by it hold even for a zoom of 0 or 1. The zoom button gives 2,
// 4, 8 and 16, hence 1, 2, 4 and 8 here.
int32_t Half() { return E.zoom / 2 > 0 ? E.zoom / 2 : 1; }
// Zooms 2, 4, 8 and 16 show 64, 32, 16 and 8 of the 64 emblem pixels.
int32_t Visible() { return 64 / Half(); }               // emblem pixels the canvas shows
// The largest scroll that keeps the view inside the emblem: 0 at zoom 2, 32 at zoom 4, 56 at zoom
// 16. For these zooms it equals 64 - Visible(), which the bars and the preview use.
int32_t ScrollMax() { return 64 - 128 / (E.zoom > 0 ? E.zoom : 1); }

// The colours come from the front layer's record whichever layer is being edited.
uint16_t *Colours() { return emblem_role(E.current_set, EMBLEM_FRONT)->colours; }
uint16_t &PaintEntry() { return Colours()[E.paint_colour & 15]; }
int32_t Component(uint16_t colour, int32_t c) { return colour >> (5 * c) & kComponentMax; }
void SetComponent(uint16_t &colour, int32_t c, int32_t value) {
    // Replaces one 5-bit field and leaves the other two and bit 15 alone. For c = 1 the mask
    // covers bits 5 to 9, so a value of 3 is stored as 0x60.
    colour = (uint16_t)((colour & ~(kComponentMax << (5 * c))) | (value & kComponentMax) << (5 * c));
}

using mode_menu::SetChoice;
using mode_menu::SetWidgetState;
using mode_menu::WidgetState;
using mode_menu::Window;
// A window that does not exist counts as closed, so waiting for a dialog to close cannot hang on
// it.
int32_t WindowState(int32_t n) { return Window(n) ? (int32_t)Window(n)->state : (int32_t)AREA_WINDOW_CLOSED; }

bool PortOneMouse() { return pad_records[0].kind == PAD_KIND_MOUSE; }
bool ConfirmFlag() { return mode_menu::Decide(); }
bool MessageComplete(int8_t message) {
    return S.message.text_id == message && S.message.shown_id == message && S.message.state == kMessageShown;
}
void ShowMessage(int8_t message) {
    S.message.text_id = message;
    // MessageComplete compares both ids, so it turns false at once and no answer is taken before
    // the new text has been typed in whole.
    S.message.shown_id = -1; // restarts it
    S.message.window = 0;
}

// ---- the buttons' clicks (rows 0 to 35) ----------------------------------------------------------------------------

void OpenDialog(int32_t row) {
    // From the next frame on, the capture routes panel_run straight to this row, and ButtonAction
    // then runs DialogFrame in place of the click test.
    P.editor_flags |= EDITOR_CAPTURED | EDITOR_MODAL;
    P.capture_row = (uint32_t)row;
    play_se(kSoundConfirm);
    const int8_t message = row == kRowEmblemChoice ? kMessageEmblemChoice
                           : row == kRowSaveLoad   ? kMessageSaveLoad
                           : row == kRowApply      ? kMessageApply
                                                   : kMessageLeave;
    ShowMessage(message);
    // Save and load has no yes or no to choose, so its window comes without the two widgets. The
    // flags must be nonzero for the leave row, since ButtonAction takes 0 to mean a leave without
    // a dialog.
    P.dialog_flags = row == kRowSaveLoad ? kDialogWindow : kDialogWindow | kDialogWidgets;
    editor_dialog_setup();
    if (area_window *w = Window(0)) w->start = 1;
    // The cursor starts on No, so a confirm without moving it changes nothing.
    S.dialog_choice = kChoiceNo;
}

void StartLeaving() {
    P.editor_flags |= EDITOR_CAPTURED | EDITOR_MODAL;
    P.capture_row = kRowLeave;
    // dialog_flags is left at 0, which sends the held row to LeavingFrame and keeps the panel
    // drawn beneath the fade.
    P.fade_count = kFadeFrames;
}

void ClickEffect(int32_t row) {
    switch (row) {
    case kRowEmblemChoice:
    case kRowSaveLoad:
    case kRowApply:
        OpenDialog(row);
        return;
    case kRowLeave:
        // Only unsaved changes bring up the question; ReturnResets clears modified, so leaving
        // straight after a return from the card dialog just fades.
        if (E.modified) OpenDialog(row);
        else StartLeaving();
        return;
    case 1: emblem_rotate(); break;
    case 2: emblem_mirror(); break;
    case 3: emblem_flip(); break;
    case 5: emblem_clear(); break;
    case 10: emblem_undo(); break;
    case 15: emblem_swap(); break;
    case 16: emblem_merge(); break;
    case kRowMove:
        E.tool = EMBLEM_TOOL_MOVE;
        play_se(kSoundGlide);
        editor_glide_to(kCanvasCentre[0], kCanvasCentre[1]);
        // Returns without Light, as the other tools do: panel_run rewrites the lit state of all
        // five tool rows every frame from E.tool.
        return;
    case kRowAltFunction:
        play_se(kSoundConfirm);
        // Steps 0, 1, 2 and back to 0; DrawAltFunction picks the icon pair from this value.
        E.alt_mode = (uint8_t)((E.alt_mode + 1) % 3);
        break;
    case 8:
        play_se(kSoundConfirm);
        if (E.zoom >= 16) {
            E.zoom = 2;
            // Zoom 2 shows the whole emblem, so any scroll left over would be out of range.
            // Zooming in needs no such step, because the allowed range only grows.
            E.scroll_x = E.scroll_y = 0;
        } else {
            E.zoom = (uint8_t)(E.zoom * 2);
        }
        break;
    case kRowPen: E.tool = EMBLEM_TOOL_PEN; play_se(kSoundConfirm); return;
    case kRowLine: E.tool = EMBLEM_TOOL_LINE; play_se(kSoundConfirm); return;
    case kRowFill: E.tool = EMBLEM_TOOL_FILL; play_se(kSoundConfirm); return;
    case kRowEraser: E.tool = EMBLEM_TOOL_ERASER; play_se(kSoundConfirm); return;
    case 13:
        play_se(kSoundConfirm);
        // Goes 1, 2, 4, 8 and back to 1.
        E.brush_size = (uint8_t)(E.brush_size >= 8 ? 1 : E.brush_size * 2);
        break;
    case kRowFrontLayer:
    case kRowBackLayer:
        play_se(kSoundConfirm);
        E.edit_layer = row == kRowFrontLayer ? EMBLEM_FRONT : EMBLEM_BACK;
        break;
    default: // the swatches
        // Row 21 selects colour 1 and row 35 colour 15; entry 0 has no swatch.
        E.paint_colour = (uint8_t)(row - (kRowFirstSwatch - 1));
        play_se(kSoundConfirm);
        return;
    }
    Light(row);
}

// ---- the dialogs ---------------------------------------------------------------------------------------------------

bool WidgetsChosen() {
    return WidgetState(0) == WIDGET_RESULT && WidgetState(1) == WIDGET_RESULT;
}

void ChosenAnimation() {
    SetWidgetState(0, WIDGET_RESULT_PAUSE);
    SetWidgetState(1, WIDGET_RESULT_PAUSE);
}

void Answer(int32_t row) {
    const bool yes_no = row != kRowSaveLoad;
    // First stage, while the choice is still Yes (0) or No (1). Confirming adds 2, which turns
    // them into kYesConfirmed (2) and kNoConfirmed (3) and closes this branch to later input.
    if (yes_no && S.dialog_choice < kYesConfirmed) {
        const uint16_t repeat = pad_records[0].repeat;
        const uint8_t before = S.dialog_choice;
        if (repeat & PAD_UP) S.dialog_choice = kChoiceYes;
        else if (repeat & PAD_DOWN) S.dialog_choice = kChoiceNo;
        if (S.dialog_choice != before) play_se(kSoundStep);
        if (ConfirmFlag()) {
            S.dialog_choice = (uint8_t)(S.dialog_choice + 2);
            play_se(kSoundConfirm);
        }
        if (S.dialog_choice < kYesConfirmed) {
            SetChoice(0, S.dialog_choice == kChoiceYes ? kChoiceHighlighted : kChoiceNormal);
            SetChoice(1, S.dialog_choice == kChoiceNo ? kChoiceHighlighted : kChoiceNormal);
            return;
        }
        if (S.dialog_choice == kNoConfirmed) {
            SetChoice(1, kChoiceChosen);
            SetWidgetState(0, WIDGET_CLOSING);
            SetWidgetState(1, WIDGET_CLOSING);
            if (area_window *w = Window(0)) w->state = AREA_WINDOW_SINK;
            // Takes the text away at once while the window and widgets are still closing. Their
            // own flags must stay set, since emblem_frame_end updates and draws them only under
            // those flags.
            P.dialog_flags &= (uint8_t)~kDialogMessage;
        } else if (row == kRowApply) {
            // Applying asks twice. The choice stays at kYesConfirmed with no fade started, and the
            // new message has to be typed in full before the second confirm counts.
            ShowMessage(kMessageApplyAgain);
        } else {
            P.fade_count = kFadeFrames;
            SetChoice(0, kChoiceChosen);
            ChosenAnimation();
        }
        return;
    }
    if (row == kRowApply && S.dialog_choice == kYesConfirmed && ConfirmFlag() && MessageComplete(kMessageApplyAgain)) {
        // Moving on to kYesTwice keeps the custom emblem from being built a second time on a later
        // confirm.
        S.dialog_choice = kYesTwice;
        play_se(kSoundConfirm);
        emblem_build_custom();
        P.fade_count = kFadeFrames;
        SetChoice(0, kChoiceChosen);
        ChosenAnimation();
        return;
    }
    // Save and load only waits for a confirm to start its fade; the fade_count test stops another
    // press from restarting the count.
    if (!yes_no && P.fade_count < 0 && ConfirmFlag()) {
        play_se(kSoundConfirm);
        P.fade_count = kFadeFrames;
    }
}

void DialogFrame(int32_t row) {
    // The text appears only once the window is fully open. The test for No keeps the flag from
    // coming back after Answer has cleared it.
    if ((P.dialog_flags & kDialogWindow) && S.dialog_choice != kNoConfirmed && WindowState(0) == AREA_WINDOW_OPEN)
        P.dialog_flags |= kDialogMessage;
    const int8_t message = S.message.text_id;
    // Input counts only with the text complete, no mouse as pad record 0 and no fade running, so
    // an answer cannot be changed once the screen is going dark.
    if (MessageComplete(message) && !PortOneMouse() && P.fade_count < 0) Answer(row);

    if (S.dialog_choice == kNoConfirmed) {
        const int32_t w0 = WidgetState(0), w1 = WidgetState(1);
        const bool out = (w0 == WIDGET_CLOSED || w0 == WIDGET_CLOSED_KEPT) &&
                         (w1 == WIDGET_CLOSED || w1 == WIDGET_CLOSED_KEPT);
        // After a No the capture is kept until the window and both widgets are closed. Clearing
        // dialog_flags sooner would stop emblem_frame_end from updating them, and they would be
        // left half closed.
        if (WindowState(0) == AREA_WINDOW_CLOSED && out) {
            P.dialog_flags = 0;
            P.editor_flags &= ~(EDITOR_MODAL | EDITOR_CAPTURED);
            S.dialog_choice = kChoiceNo;
        }
        return;
    }
    // Both -1 (no fade) and a count still running wait here; only a finished fade, exactly 0, goes
    // on to the job.
    if (P.fade_count != 0) return;
    // The widgets' chosen animation may outlast the fade, so the job waits for both. Save and load
    // has no widgets and would wait forever on this test.
    if (row != kRowSaveLoad && !WidgetsChosen()) return;
    switch (row) {
    case kRowEmblemChoice:
        // Set before the job is entered, to mark that the choice was reached from the editor.
        garage_state.menu.emblem_from_editor = 1;
        enter_job(kJobEmblemChoice);
        break;
    case kRowSaveLoad:
        card_dialog_kind = kCardWork;
        enter_job(kJobCardDialog);
        break;
    case kRowApply:
        card_dialog_kind = kCardApplied;
        enter_job(kJobCardDialog);
        break;
    default: enter_job(kJobGarageMenu); break;
    }
}

// The leave without changes: the fade alone, then the garage menu.
void LeavingFrame() {
    if (P.fade_count != 0) return;
    // Back to no fade, so the 0 is acted on once.
    P.fade_count = -1;
    P.editor_flags &= ~(EDITOR_MODAL | EDITOR_CAPTURED);
    enter_job(kJobGarageMenu);
}

// ---- row actions ---------------------------------------------------------------------------------------------------

// Rows 0 to 35: a click; the dialog rows also run their dialog while they
// hold the pointer.
void ButtonAction(int32_t row, int32_t arg) {
    // A nonzero argument is a navigation call, not a frame, and must not be read as a click.
    if (arg != 0) {
        editor_nav_handler(row, arg);
        return;
    }
    if (HeldBy(row)) {
        if (row == kRowLeave && P.dialog_flags == 0) LeavingFrame();
        else DialogFrame(row);
        return;
    }
    if (!Clicked(row)) return;
    editor_nav_clicked(row);
    ClickEffect(row);
}

// Rows 36 to 39: the scroll arrows, a step on every pulse.
void ArrowStep(int32_t row) {
    Light(row);
    // Rows 36 and 37 scroll vertically, 38 and 39 horizontally; odd rows add one and even rows
    // take one away.
    int16_t &scroll = row < 38 ? E.scroll_y : E.scroll_x;
    const int32_t to = scroll + ((row & 1) ? 1 : -1);
    if (to < 0 || to > ScrollMax()) {
        // Puts a scroll that is already out of range back at the nearest limit; one that is in
        // range stays as it was. At zoom 8, a step from 48 to 49 is refused.
        scroll = (int16_t)Clamp(scroll, 0, ScrollMax());
        play_se(kSoundRefusal);
        return;
    }
    scroll = (int16_t)to;
    play_se(kSoundStep);
}

// Rows 40 to 45: a colour component of the paint colour, a step on every
// pulse.
void ColourStep(int32_t row) {
    Light(row);
    // Two rows to a component: 40 and 41 give 0, 42 and 43 give 1, 44 and 45 give 2. Row 43 thus
    // raises component 1.
    const int32_t c = (row - kRowFirstColour) / 2;
    uint16_t &entry = PaintEntry();
    const int32_t to = Component(entry, c) + ((row & 1) ? 1 : -1);
    if (to < 0 || to > kComponentMax) {
        play_se(kSoundRefusal);
        return;
    }
    SetComponent(entry, c, to);
    play_se(kSoundStep);
}

void PulseAction(int32_t row, int32_t arg) {
    // These rows and the ones after them act only on the frame call.
    if (arg != 0) return;
    const bool colour = row >= kRowFirstColour;
    if (HeldBy(row)) {
        if (Released()) LetGo();
        else if (Pulse()) colour ? ColourStep(row) : ArrowStep(row);
        return;
    }
    if (!Clicked(row)) return;
    // The pointer stays inside the button for as long as it is held, so the pulses keep going to
    // this row.
    confine_to_button(row);
    P.editor_flags |= EDITOR_CAPTURED;
    P.capture_row = (uint32_t)row;
    // Taken once at the press, before the first step, so the copy holds the colour as it was
    // before the whole hold.
    if (colour) emblem_snapshot();
    if (Pulse()) colour ? ColourStep(row) : ArrowStep(row);
}

// Rows 46 and 47: the scroll bars.
int32_t BarPosition(const Bar &b, bool vertical) {
    const int32_t a = 64 - Visible(), f = b.length / Half();
    const int32_t pointer = vertical ? P.pointer_y : P.pointer_x;
    // Turns a pointer position into scroll units. On the horizontal bar at zoom 4 the knob is 56
    // long and a is 32, so x 118 gives 28 * 32 / 56 = 16. At zoom 2 the knob fills the track and
    // the divisor would be 0, so callers must rule that out first.
    return (pointer - b.start) * a / (b.length - f);
}

void BarAction(int32_t row, int32_t arg) {
    // At zoom 2 there is nothing to scroll, and BarPosition would divide by zero.
    if (arg != 0 || E.zoom <= 2) return;
    const bool vertical = row == kRowVerticalBar;
    const Bar &b = kBars[vertical ? 1 : 0];
    int16_t &scroll = vertical ? E.scroll_y : E.scroll_x;
    const int32_t a = 64 - Visible(), f = b.length / Half();
    if (HeldBy(row)) {
        if (Released()) LetGo();
        else scroll = (int16_t)Clamp(BarPosition(b, vertical) - S.grab_x, 0, a);
        return;
    }
    if (!PressedIn(b.x, b.y, b.w, b.h)) return;
    Take(row, b.x, b.y, b.w, b.h);
    const int32_t h = BarPosition(b, vertical);
    // In scroll units the knob is as long as the visible part, so this tests whether the press
    // landed on it. At zoom 4 with scroll 16, x 132 gives 24; the difference of 8 becomes the grab
    // offset, and dragging to x 146 then gives 32 - 8 = 24.
    if (h - scroll >= 0 && h - scroll < Visible()) {
        S.grab_x = (int16_t)(h - scroll);
        return;
    }
    // A press beside the knob centres it on the pointer: the offset is half a knob in scroll
    // units, 16 at zoom 4. The clamp stops it at the ends of the track.
    S.grab_x = (int16_t)(f / 2 * a / (b.length - f));
    scroll = (int16_t)Clamp(h - S.grab_x, 0, a);
}

// Rows 48 to 50: the colour sliders.
void SliderAction(int32_t row, int32_t arg) {
    if (arg != 0) return;
    const int32_t c = row - kRowFirstSlider;
    const int32_t y = kSliderY[c];
    if (!HeldBy(row)) {
        if (!PressedIn(kSliderX, y, kSliderW, kSliderH)) return;
        Take(row, kSliderX, y, kSliderW - 1, kSliderH - 1);
        // The starting value is kept so that a press that changes nothing makes no undo copy.
        S.slider_start = (int16_t)Component(PaintEntry(), c);
        S.slider_changed = 0;
    } else if (Released()) {
        LetGo();
        return;
    }
    // Two pixels to a step: x 149 gives 0 and x 211 gives 31. The press frame comes through here
    // too, so the colour follows the pointer at once.
    const int32_t value = Clamp((P.pointer_x - kSliderX) / 2, 0, kComponentMax);
    if (!S.slider_changed && value != S.slider_start) {
        // Must run before SetComponent, so the copy still has the old colour. slider_changed
        // limits it to one copy for the whole drag.
        emblem_snapshot();
        S.slider_changed = 1;
    }
    SetComponent(PaintEntry(), c, value);
}

// Row 51: the preview, dragged to move the view.
void PreviewAction(int32_t arg) {
    if (arg != 0 || E.zoom <= 2) return;
    const int32_t v = Visible(), a = 64 - v;
    if (HeldBy(kRowPreview)) {
        if (Released()) {
            LetGo();
            return;
        }
        E.scroll_x = (int16_t)Clamp(P.pointer_x - S.grab_x - kPreview[0], 0, a);
        // The preview shows one emblem pixel as one pixel across and two lines down, so the
        // vertical distance is halved.
        E.scroll_y = (int16_t)Clamp((P.pointer_y - kPreview[1]) / 2 - S.grab_y, 0, a);
        return;
    }
    if (!PressedIn(kPreview[0], kPreview[1], kPreview[2], kPreview[3])) return;
    Take(kRowPreview, kPreview[0], kPreview[1], kPreview[2], kPreview[3]);
    // The view's outline inside the preview. At zoom 8 with scroll 10 and 20 it is 16 by 32 from x
    // 247, y 111.
    if (!pointer_outside_rect(kPreview[0] + E.scroll_x, kPreview[1] + 2 * E.scroll_y, v, 2 * v)) {
        S.grab_x = (int16_t)(P.pointer_x - E.scroll_x - kPreview[0]);
        // 35 is the preview's top, 71, halved in whole numbers. With pointer y 121 and scroll 20
        // the offset is 60 - 20 - 35 = 5.
        S.grab_y = (int16_t)(P.pointer_y / 2 - E.scroll_y - 35);
    } else {
        // A press outside the view grabs it by its middle; the scroll itself moves on the next
        // held frame.
        S.grab_x = S.grab_y = (int16_t)(v / 2);
    }
}

// ---- row drawing ---------------------------------------------------------------------------------------------------

void CountDown(int32_t row) {
    // Only positive counts run down. The -1 that panel_run gives the chosen tool stays, and
    // DrawButton shows any nonzero value as lit.
    if (S.flash[row] > 0) --S.flash[row];
}

void DrawButton(int32_t row) {
    const PanelButton &b = panel_buttons[row];
    // The lit picture of a button is the icon right after its normal one.
    editor_draw_icon(b.icon + (S.flash[row] != 0 ? 1 : 0), b.x, b.y);
    CountDown(row);
}

void DrawAltFunction(int32_t row) {
    const int32_t lit = S.flash[row] != 0 ? 1 : 0;
    editor_draw_icon(kIconAltButton + lit, 19, 173);
    editor_draw_icon(kIconAltFunction + 2 * E.alt_mode + lit, 39, 173);
    CountDown(row);
}

void DrawThumbnail(int32_t row) {
    const PanelButton &b = panel_buttons[row];
    const int32_t s = EMBLEM_OT_THUMBNAILS;
    // Linked in this order into one entry, drawn last to first: the
    // outlines, then the layer clipped to the button.
    if (row == kRowBackLayer) {
        editor_outline(s, 273, 245, 7, 4, kWhite, kWhite, kWhite);
        editor_outline(s, 273, 325, 7, 4, kWhite, kWhite, kWhite);
        editor_tile(s, 278, 245, 1, 84, kWhite, kWhite, kWhite);
        editor_tile(s, 279, 245, 1, 84, kWhite, kWhite, kWhite);
    }
    // As drawing runs in reverse, the area set below clips the picture to the button, and this one
    // then restores the wide area. Without it, whatever is drawn next from the entry, such as the
    // front layer's outlines after the back layer, would be cut to this button.
    editor_area(s, 12, 61, 296, 352);
    editor_picture_quad(s, b.x - 1, b.y - 2, b.w + 2, b.h + 4, kThumbnailU[row - kRowFrontLayer], 0,
                        kThumbnailTexels, kThumbnailTexels, 1);
    editor_area(s, b.x, b.y, b.w, b.h);
    editor_outline(s, b.x - 2, b.y - 4, b.w + 4, b.h + 8, kWhite, kWhite, kWhite);
    editor_outline(s, b.x - 1, b.y - 2, b.w + 2, b.h + 4, kWhite, kWhite, kWhite);
    CountDown(row);
}

void DrawSwatch(int32_t row) {
    const PanelButton &b = panel_buttons[row];
    const int32_t index = row - (kRowFirstSwatch - 1);
    const uint16_t colour = Colours()[index];
    // A 5-bit component times 8 gives 0 to 248 for the tile.
    editor_tile(EMBLEM_OT_BUTTONS, b.x, b.y, b.w, b.h, Component(colour, 0) * 8, Component(colour, 1) * 8,
                Component(colour, 2) * 8);
    if (index == E.paint_colour) editor_draw_icon(kIconMarker, b.x - 1, b.y - 2);
}

void DrawBar(int32_t row) {
    const bool vertical = row == kRowVerticalBar;
    const Bar &b = kBars[vertical ? 1 : 0];
    const int32_t half = Half(), f = b.length / half;
    const int32_t scroll = vertical ? E.scroll_y : E.scroll_x;
    // The inverse of BarPosition: at zoom 4 a horizontal scroll of 16 puts the knob at 56 * 16 /
    // 32 + 90 = 118. Zoom 2 is handled apart because its divisor is 0.
    const int32_t knob = E.zoom <= 2 ? b.start : (b.length - f) * scroll / (64 - 64 / half) + b.start;
    const int32_t s = EMBLEM_OT_BARS;
    if (vertical) {
        // The knob is linked before the track so that it is drawn after it and stays visible on
        // top.
        editor_tile(s, b.x, knob, b.w, f, kBarKnob, kBarKnob, kBarKnob);
        editor_tile(s, b.x, b.y, b.w, b.h, kBarTrack, kBarTrack, kBarTrack);
        editor_outline(s, 215, 85, 6, 228, kBarOutline, kBarOutline, kBarOutline);
    } else {
        editor_tile(s, knob, b.y, f, b.h, kBarKnob, kBarKnob, kBarKnob);
        editor_tile(s, b.x, b.y, b.w, b.h, kBarTrack, kBarTrack, kBarTrack);
        editor_outline(s, 89, 335, 114, 12, kBarOutline, kBarOutline, kBarOutline);
    }
}

void DrawSlider(int32_t row) {
    const int32_t c = row - kRowFirstSlider;
    const RECT rect = {kSliderX, kSliderY[c], kSliderW, kSliderH};
    const CVECTOR black = {0, 0, 0, 0};
    CVECTOR full = {0, 0, 0, 0};
    (c == 0 ? full.r : c == 1 ? full.g : full.b) = 255;
    // The routine hands back the new end of the primitive buffer, which must be stored or the next
    // primitive would overwrite this one.
    prim_cursor = (uint8_t *)add_hgradient_quad(&rect, &black, &full, EMBLEM_OT_BASE + EMBLEM_OT_BARS);
}

void DrawPreview(int32_t) { editor_draw_preview(); }
void DrawCanvas(int32_t) { editor_draw_canvas(); }

void DrawReadout() {
    const uint16_t colour = PaintEntry();
    editor_tile(EMBLEM_OT_BUTTONS, 115, 363, 9, 32, Component(colour, 0) * 8, Component(colour, 1) * 8,
                Component(colour, 2) * 8);
    editor_draw_icon(kIconFrame, 114, 361);
    editor_draw_icon(kIconReadout, 125, 356);
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t v = Component(colour, c);
        // Two pixels to a step, matching the slider's own division by 2, so the knob follows the
        // pointer.
        editor_draw_icon(kIconKnob, 148 + 2 * v, kKnobY[c]);
        const int32_t tens = kIconDigit0 + v / 10;
        editor_draw_icon(tens, 133, kDigitY[c]);
        // The units digit is placed by the width of the tens icon. A value of 27 draws icons 61
        // and 66; values below 10 get a leading zero.
        editor_draw_icon(kIconDigit0 + v % 10, 133 + editor_icons[editor_icon_index[tens]].w, kDigitY[c]);
    }
}

// ---- the table -----------------------------------------------------------------------------------------------------

struct PanelRow {
    // The argument is 0 for the frame call; other values are navigation calls, which only the
    // button rows pass on.
    void (*action)(int32_t row, int32_t arg);
    void (*draw)(int32_t arg);
    int32_t draw_arg;
    int32_t row;
};

void Button(int32_t row, int32_t arg) { ButtonAction(row, arg); }
void Arrow(int32_t row, int32_t arg) { PulseAction(row, arg); }
void ScrollBar(int32_t row, int32_t arg) { BarAction(row, arg); }
void Slider(int32_t row, int32_t arg) { SliderAction(row, arg); }
void Preview(int32_t, int32_t arg) { PreviewAction(arg); }
void Canvas(int32_t, int32_t arg) { canvas_action(arg); }

#define BUTTON(r) {Button, DrawButton, r, r}
#define SWATCH(r) {Button, DrawSwatch, r, r}
#define ARROW(r) {Arrow, DrawButton, r, r}
const PanelRow kPanelRows[EMBLEM_PANEL_ROWS] = {
    BUTTON(0),  BUTTON(1),  BUTTON(2),  BUTTON(3),  BUTTON(4),  BUTTON(5),  BUTTON(6),
    {Button, DrawAltFunction, 7, 7},
    BUTTON(8),  BUTTON(9),  BUTTON(10), BUTTON(11), BUTTON(12), BUTTON(13), BUTTON(14),
    BUTTON(15), BUTTON(16), BUTTON(17), BUTTON(18),
    {Button, DrawThumbnail, 19, 19}, {Button, DrawThumbnail, 20, 20},
    SWATCH(21), SWATCH(22), SWATCH(23), SWATCH(24), SWATCH(25), SWATCH(26), SWATCH(27), SWATCH(28),
    SWATCH(29), SWATCH(30), SWATCH(31), SWATCH(32), SWATCH(33), SWATCH(34), SWATCH(35),
    ARROW(36), ARROW(37), ARROW(38), ARROW(39), ARROW(40), ARROW(41), ARROW(42), ARROW(43), ARROW(44), ARROW(45),
    {ScrollBar, DrawBar, 46, 46}, {ScrollBar, DrawBar, 47, 47},
    {Slider, DrawSlider, 48, 48}, {Slider, DrawSlider, 49, 49}, {Slider, DrawSlider, 50, 50},
    {Preview, DrawPreview, 0, 51},
    {Canvas, DrawCanvas, 0, 52},
};
#undef BUTTON
#undef SWATCH
#undef ARROW

const PanelRow &Row(int32_t n) {
    // S.row_index turns a row number into a place in the table. Both clamps keep a bad row number
    // or index inside the arrays.
    const int32_t i = S.row_index[Clamp(n, 0, EMBLEM_PANEL_ROWS - 1)];
    return kPanelRows[Clamp(i, 0, EMBLEM_PANEL_ROWS - 1)];
}

void RunRow(int32_t n, int32_t arg) {
    const PanelRow &r = Row(n);
    r.action(r.row, arg);
}

// The tool buttons' rows by tool.
constexpr int32_t kToolRows[5] = {kRowPen, kRowLine, kRowFill, kRowEraser, kRowMove};

// The resets of both return jobs.
void ReturnResets() {
    P.fade_count = -1;
    P.entrance_frame = 0;
    P.dialog_flags = 0;
    S.dialog_choice = 0;
    // The work counts as unchanged after either return, so the leave button does not ask.
    E.modified = 0;
    P.free_x = P.pointer_x;
    P.free_y = P.pointer_y;
    confine_pointer(kFreeRoom[0], kFreeRoom[1], kFreeRoom[2], kFreeRoom[3]);
    P.editor_flags = 0;
    // Both buttons start as held with no press flag set, so Clicked is false until the pointer
    // code reports a new press.
    P.button_flags = EDITOR_MAIN_HELD | EDITOR_ALT_HELD;
    P.capture_row = 0;
    P.glide_progress = 0;
    clear_screen_state();
    editor_dialog_setup();
}

} // namespace

extern "C" {

void panel_run(int32_t arg) {
    if (arg < 0) {
        for (int32_t i = 0; i < EMBLEM_PANEL_ROWS; ++i) {
            // Goes by each entry's own row number, so the table's order need not match the row
            // numbers.
            const int32_t n = kPanelRows[i].row;
            if (n >= 0 && n < EMBLEM_PANEL_ROWS) S.row_index[n] = (int16_t)i;
        }
        for (int16_t &f : S.flash) f = 0;
        S.dialog_choice = 0;
        S.message = help_text{};
        // -1 in both ids stands for no message.
        S.message.text_id = S.message.shown_id = -1;
        return;
    }
    if (arg != 0) return;
    // While the pointer travels by itself no row may act, though the brush update and the drawing
    // go on.
    const bool moving = (P.editor_flags & EDITOR_GLIDING) ||
                        ((P.editor_flags & EDITOR_PARKED) && P.glide_progress < 4096);
    emblem_brush_update();
    if (!moving) {
        if (Captured()) {
            RunRow((int32_t)P.capture_row, 0);
        } else {
            for (int32_t n = 0; n < EMBLEM_PANEL_ROWS; ++n) {
                RunRow(n, 0);
                // The first row to take the pointer ends the walk, so no later row can act on the
                // same press.
                if (Captured()) break;
            }
        }
    }
    // All tool rows are cleared before the current one is set to -1, so exactly one stays lit. A
    // tool value out of range lights the pen.
    for (int32_t row : kToolRows) S.flash[row] = 0;
    S.flash[kToolRows[E.tool < 5 ? E.tool : 0]] = -1;
    // With a dialog up the rows and the read-out are not drawn, though the row actions above still
    // run.
    if (P.dialog_flags) return;
    for (int32_t n = 0; n < EMBLEM_PANEL_ROWS; ++n) {
        const PanelRow &r = Row(n);
        r.draw(r.draw_arg);
    }
    DrawReadout();
}

void emblem_frame_end(void) {
    if (P.fade_count >= 0) {
        // Counted down before drawing, so the first frame of the fade already darkens by 4, and
        // the last, at 0, by 256. The count stops at 0 for the row to see.
        if (P.fade_count > 0) --P.fade_count;
        prim_cursor = (uint8_t *)add_screen_fade(cur_ot, (kFadeFrames - P.fade_count) * 4, kFadePage);
    }
    if (P.dialog_flags & kDialogWindow) update_area_window(0);
    if (P.dialog_flags & kDialogWidgets) {
        draw_widget(0);
        draw_widget(1);
    }
    if (P.dialog_flags & kDialogMessage) {
        skip_list_to_end(&S.message);
        update_help_text(kMessageX, kMessageY, &S.message);
    }
    // Without a dialog a is 1 and b is 0; while a dialog is opening or closing without its text
    // both are 0; with the text shown both are 1. A fade sets both to 0.
    const int32_t a = P.fade_count < 0 && ((P.dialog_flags & 3) == 0 || (P.dialog_flags & kDialogMessage));
    const int32_t b = P.fade_count < 0 && (P.dialog_flags & kDialogMessage) && (P.dialog_flags & 3);
    set_menu_guide(a, b, 0);
    update_ui_frame(kFrameFlags);
}

void emblem_publish_work(void) {
    memcpy(&mark_pictures[0], emblem_role(E.current_set, EMBLEM_FRONT), sizeof(EmblemRecord));
    memcpy(&mark_pictures[1], emblem_role(E.current_set, EMBLEM_BACK), sizeof(EmblemRecord));
    // The headers are written after the copies, which would otherwise overwrite them.
    emblem_write_header(&mark_pictures[0]);
    emblem_write_header(&mark_pictures[1]);
    mark_value = (int32_t)E.edit_time;
}

void SaveBack(void) {
    dbg_printf("enter SaveBack\n");
    ReturnResets();
    enter_job(kJobEntrance);
}

void LoadBack(void) {
    dbg_printf("enter LoadBack\n");
    ReturnResets();
    // Set after ReturnResets, which has just copied the old pointer position into free_x and
    // free_y; both pairs must agree.
    P.pointer_x = P.free_x = 67;
    P.pointer_y = P.free_y = 149;
    P.pointer_symbol = 0;
    editor_nav_reset();
    // The work file the card layer has read goes into set 0's layers; the
    // tools, zoom and scroll start again and the undo copy takes it.
    emblem_images_loaded(&mark_pictures[0], &mark_pictures[1], (uint32_t)mark_value);
    enter_job(kJobEntrance);
}

} // extern "C"
