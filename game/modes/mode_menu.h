// What the mode modules' menu screens share: the widgets of the screen's
// pool by number (a number outside the pool reads as closed and takes no
// write), the pad's decide and cancel edges, the darkening fade of a screen
// that leaves, the message rows of the results screens, and the car option
// step that time attack, versus and extra trial put behind their car lists.
// A module takes the names with `using namespace mode_menu;`.
#pragma once

#include <stdint.h>

#include "game/ui/area_window.h"
#include "game/ui/message_line.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"

namespace mode_menu {

// A widget's choice bytes.
constexpr uint8_t kNormal = 0, kChosen = 1, kHighlighted = 2;

constexpr int32_t kScreenFadeFrames = 64;     // screen_fade of a screen that leaves
constexpr int32_t kMusicFadeFrames = 60;      // frames of the music's fade with it

widget *Widget(int32_t n);
// Widget n's animation state; WIDGET_CLOSED for a widget outside the pool.
int32_t WidgetState(int32_t n);
void SetWidgetState(int32_t n, int32_t state);
// Choice byte 0 of widget n.
void SetChoice(int32_t n, uint8_t value);
// A widget that is on screen or coming in leaves.
void SlideOut(int32_t n);
bool Shown(int32_t n);
// Closed, kept or not.
bool Gone(int32_t n);

// Intro item 0 and area window n of the screen's pools (null without them);
// the car screens' car window is area window 0.
intro_item *Intro();
area_window *Window(int32_t n);
area_window *CarWindow();

// Pad 1's menu edges of this frame: decide and cancel.
bool Decide();
bool Cancel();

// The darkening fade of a screen that leaves, at (64 - screen_fade) x 4.
void LeaveFade();

// Message row n of the pool (null outside it), the letters it shows and its
// state (0 outside the pool).
message_line *Row(int32_t n);
int32_t RowLetters(int32_t n);
int32_t RowState(int32_t n);
// One step of the rows first..last.
void Animate(int32_t first, int32_t last);
// The result screen's fade of a screen that leaves: the darkening fade, then
// screen_fade lowered by `step`.
void ResultFade(int32_t step);
// One frame of the result screen's three-line menu from message row `first`:
// the cursor steps `*cursor` over `count` choices (a value outside them starts
// at 0) and the current line is lit. True when decided.
bool ResultMenuChoice(int32_t *cursor, int32_t count, int32_t first);
// Leaves the result screen by its menu choice: the job counters and pools
// reset, the leaving fade started and the job's step 4 + `choice` next.
void LeaveResults(int32_t choice);

// `count` characters into row n from `at` on, never over the text's
// terminator.
void PutText(int32_t n, int32_t at, const char *text, int32_t count);

// What one frame of the car option step came to.
enum CarOption { kOptionWaits, kOptionDecided, kOptionCancelled };

// One frame of the option (0 or 1) behind a car list, on widgets `first` and
// `first` + 1 once the first is shown: the cursor steps `*option` (a byte
// outside 0..1 from a damaged card starts at 0) and highlights its widget.
// Decided: the decide sound and the chosen widget marked; cancelled: the
// back sound and both widgets leave. The caller does the rest.
CarOption CarOptionStep(int32_t first, uint8_t *option);

} // namespace mode_menu
