// The emblem editor's pointer: movement, confinement, the button flags with
// their pulses, and the L1 navigation over the panel's buttons.
#include "game/modes/garage/emblem_pointer.h"

#include "game/core/game_maths.h"
#include "game/modes/garage/emblem_data.h"
#include "game/modes/garage/garage_state.h"
#include "game/race/controls.h"
#include "game/sound/sound.h"

namespace {

// Turns pad, analog stick and mouse input into the editor's pointer position and button flags,
// once a frame through editor_pointer_input. P.editor_flags selects the course: free movement
// clamped to the confinement, a glide to a point set by editor_glide_to, or parking on a panel
// button while L1 is held. When parked, Directions calls editor_nav_handler, which changes the
// words in P.nav, and snap_move then looks up the button in a grid and moves the glide's target
// there. P.nav_last carries the last used button from one parking to the next.
EditorPointer &P = garage_state.pointer;

constexpr int32_t kFull = 4096;          // glide progress at the target
constexpr uint32_t kHeldBoth = 0x30;     // button flags at a (re)start: both held, so no press
constexpr int32_t kStickLow = 112, kStickHigh = 144;
constexpr int32_t kStickSpan = 112;
constexpr int32_t kNavStickLow = 32, kNavStickHigh = 224;
constexpr int32_t kRepeatFirst = 40, kRepeatWrap = 47; // pulses on frames 1, 40, 47, 54, ...
// One less than kRepeatWrap because Repeat tests with > and ButtonFlags with >=. Both go from 46
// back to 40, so directions and buttons repeat at the same rate.
constexpr int32_t kDirWrap = 46;

// Sound effects.
constexpr int32_t kSoundStep = 0, kSoundCancel = 2, kSoundGlide = 3;

// Mouse buttons in its held word.
constexpr uint16_t kMouseLeft = 0x0008, kMouseRight = 0x0004;

bool PortOneMouse() { return pad_records[0].kind == PAD_KIND_MOUSE; }
bool PortTwoMouse() { return pad_records[1].kind == PAD_KIND_MOUSE; }
bool Stick() { return pad_records[0].kind == PAD_KIND_ANALOG; }
uint8_t StickX() { return (uint8_t)(pad_records[0].raw_analog >> 16); }
uint8_t StickY() { return (uint8_t)(pad_records[0].raw_analog >> 24); }
bool L1Held() { return !PortOneMouse() && (pad_records[0].held & PAD_L1); }

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v > high ? high : v < low ? low : v; }

// A row outside 0..35 becomes the nearest valid one, so Centre can index panel_buttons with it.
int32_t ValidButton(int32_t row) { return Clamp(row, 0, EDITOR_NAV_BUTTONS - 1); }

void Centre(int32_t row, int16_t out[2]) {
    const PanelButton &b = panel_buttons[ValidButton(row)];
    out[0] = (int16_t)(b.x + b.w / 2);
    out[1] = (int16_t)(b.y + b.h / 2);
}

// The glide's speed from glide_from to glide_to: the length of the way in
// pixels (x counts double, the layout's lines being half as tall).
void GlideSpeed() {
    const int32_t dx = 2 * (P.glide_to[0] - P.glide_from[0]);
    const int32_t dy = P.glide_to[1] - P.glide_from[1];
    const int32_t d = cordic_sqrt(dx * dx + dy * dy) / 64;
    // The + 1 avoids a division by zero when start and target coincide; the speed is then 4096 and
    // the glide ends in one step.
    P.glide_speed = kFull / (d / 64 + 1);
}

// Progress 0 gives glide_from and 4096 gives glide_to exactly. It is computed afresh from the two
// ends each time, so rounding does not build up.
void GlidePlace() {
    P.pointer_x = (int16_t)(P.glide_from[0] + (P.glide_to[0] - P.glide_from[0]) * P.glide_progress / kFull);
    P.pointer_y = (int16_t)(P.glide_from[1] + (P.glide_to[1] - P.glide_from[1]) * P.glide_progress / kFull);
}

// Progress grows while L1 is held or an editor_glide_to is under way, and otherwise shrinks, so
// letting go of L1 takes the pointer back the way it came. The cancel sound plays only on the
// first step away from the button, while progress is still 4096.
void GlideStep() {
    if (L1Held() || (P.editor_flags & EDITOR_GLIDING)) {
        P.glide_progress += P.glide_speed;
        if (P.glide_progress > kFull) P.glide_progress = kFull;
    } else {
        if (P.glide_progress == kFull) play_se(kSoundCancel);
        P.glide_progress -= P.glide_speed;
        // The way back ends on the step that falls below 0. Setting both hold bits keeps a button
        // that is still down from counting as a new press at the free pointer.
        if (P.glide_progress < 0) {
            P.editor_flags &= ~EDITOR_PARKED;
            P.glide_progress = 0;
            P.button_flags = kHeldBoth;
        }
    }
    GlidePlace();
}

// One stick axis: the delta before scaling and the carried remainder.
int32_t StickAxis(int32_t c, int16_t &rest, int32_t m, bool vertical) {
    int32_t f;
    // The remainder is carried only in the direction it was earned, so reversing the stick starts
    // from nothing. Horizontally with m = 1, c = 56 gives -56 and no step; the next frame reaches
    // -112 and moves one pixel left.
    if (c < kStickLow) f = (c - kStickLow) * m + (rest < 0 ? rest : 0);
    else if (c > kStickHigh) f = (c - (kStickHigh - 1)) * m + (rest > 0 ? rest : 0);
    else {
        rest = 0;
        return 0;
    }
    const int32_t steps = f / kStickSpan;
    if (!vertical) {
        rest = (int16_t)(f % kStickSpan);
        return steps;
    }
    rest = (int16_t)(f - steps * 2 * kStickSpan);
    return 2 * steps;
}

// The sources do not add up: stick, second-port mouse and direction buttons are read in that
// order, and a later one that moves at all replaces both dx and dy.
void Movement() {
    int32_t dx = 0, dy = 0;
    const bool fast = (pad_records[0].held & PAD_R1) != 0;
    if (Stick()) {
        const int32_t m = fast ? 4 : 1;
        const int32_t sx = StickAxis(StickX(), P.stick_rest_x, m, false);
        const int32_t sy = StickAxis(StickY(), P.stick_rest_y, m, true);
        if (sx || sy) dx = sx, dy = sy;
    }
    if (PortTwoMouse()) {
        // x is halved because lines are half as tall as pixels are wide. Faster motion gains half
        // again: a raw 10 on both axes gives x 5 + 2 = 7 and y 10 + 5 = 15.
        int32_t mx = (int8_t)(pad_records[1].raw_analog & 0xFF) >> 1;
        int32_t my = (int8_t)((pad_records[1].raw_analog >> 8) & 0xFF);
        if (mx < -3 || mx > 3) mx += mx / 2;
        if (my < -7 || my > 7) my += my / 2;
        if (mx || my) dx = mx, dy = my;
    }
    if (!PortOneMouse()) {
        const uint16_t held = pad_records[0].held;
        const int32_t f = fast ? 4 : 1;
        int32_t px = 0, py = 0;
        if (held & PAD_UP) py = -2 * f;
        if (held & PAD_DOWN) py = 2 * f;
        if (held & PAD_LEFT) px = -f;
        if (held & PAD_RIGHT) px = f;
        if (px || py) dx = px, dy = py;
    }
    const int32_t x0 = P.confine[0], y0 = P.confine[1];
    // The far edge is inclusive, so x 13 with width 294 allows 13..306. A width or height of 0 or
    // less counts as 1, which keeps the upper limit from falling below the lower.
    const int32_t x1 = x0 + (P.confine[2] > 0 ? P.confine[2] : 1) - 1;
    const int32_t y1 = y0 + (P.confine[3] > 0 ? P.confine[3] : 1) - 1;
    P.free_x = (int16_t)Clamp(P.free_x + dx, x0, x1);
    P.free_y = (int16_t)Clamp(P.free_y + dy, y0, y1);
    P.pointer_x = P.free_x;
    P.pointer_y = P.free_y;
}

// The repeat counter of one direction; true when it fires.
bool Repeat(int32_t &counter, bool held) {
    if (!held) {
        counter = 0;
        return false;
    }
    if (++counter > kDirWrap) counter = kRepeatFirst;
    return counter == 1 || counter == kRepeatFirst;
}

void Directions() {
    const uint16_t held = PortOneMouse() ? 0 : pad_records[0].held;
    const bool stick = Stick();
    const int32_t sx = StickX(), sy = StickY();
    bool fired[8];
    // All eight counters are updated before any is tested; joining the calls with || would skip
    // some, and their counts would go stale.
    fired[0] = Repeat(P.dir_repeat[0], held & PAD_UP);
    fired[1] = Repeat(P.dir_repeat[1], held & PAD_DOWN);
    fired[2] = Repeat(P.dir_repeat[2], held & PAD_LEFT);
    fired[3] = Repeat(P.dir_repeat[3], held & PAD_RIGHT);
    fired[4] = Repeat(P.dir_repeat[4], stick && sy < kNavStickLow);
    fired[5] = Repeat(P.dir_repeat[5], stick && sy > kNavStickHigh);
    fired[6] = Repeat(P.dir_repeat[6], stick && sx < kNavStickLow);
    fired[7] = Repeat(P.dir_repeat[7], stick && sx > kNavStickHigh);
    const bool up = fired[0] || fired[4], down = fired[1] || fired[5];
    const bool left = fired[2] || fired[6], right = fired[3] || fired[7];
    if (!(up || down || left || right)) return;
    play_se(kSoundStep);
    // Up wins over down and left over right, but a diagonal makes two steps. The second starts
    // from the nav_current that the first may have changed.
    if (up) editor_nav_handler(P.nav_current, EDITOR_NAV_UP);
    else if (down) editor_nav_handler(P.nav_current, EDITOR_NAV_DOWN);
    if (left) editor_nav_handler(P.nav_current, EDITOR_NAV_LEFT);
    else if (right) editor_nav_handler(P.nav_current, EDITOR_NAV_RIGHT);
}

void EnterParked() {
    P.editor_flags |= EDITOR_PARKED;
    P.glide_from[0] = P.pointer_x;
    P.glide_from[1] = P.pointer_y;
    P.button_flags = kHeldBoth;
    const int32_t row = ValidButton(P.nav_last[0]);
    Centre(row, P.glide_to);
    // Progress must be 0 before the focus handler runs: that can reach snap_move, whose GlidePlace
    // would otherwise move the pointer off its starting point at once.
    P.glide_progress = 0;
    GlideSpeed();
    P.nav[EDITOR_NAV_H] = P.nav_last[1];
    P.nav[EDITOR_NAV_V] = P.nav_last[2];
    P.nav[EDITOR_NAV_X] = P.nav_last[3];
    P.nav[EDITOR_NAV_Y] = P.nav_last[4];
    P.nav_current = row;
    editor_nav_handler(row, EDITOR_NAV_FOCUS);
    play_se(kSoundGlide);
}

// One button's flags: bits press, release, held and pulse at `shift`.
void ButtonFlags(bool held, uint32_t &repeat, int shift) {
    // Shift 0 gives the main button bits 0x01, 0x04, 0x10 and 0x40; shift 1 gives the alternate
    // button 0x02, 0x08, 0x20 and 0x80, so the two sets never overlap.
    const uint32_t press = 1u << shift, release = 4u << shift, hold = 16u << shift, pulse = 64u << shift;
    uint32_t &b = P.button_flags;
    if (!(b & hold)) {
        b &= ~(press | release | hold | pulse);
        if (held) {
            repeat = 1;
            b |= press | hold | pulse;
        }
        return;
    }
    // Let go: the release for this one frame, and no longer held.
    b &= ~(press | release | pulse);
    // This also runs after a restart with kHeldBoth: a button that is not down then reports a
    // release, without a press before it.
    if (!held) {
        b = (b & ~hold) | release;
        return;
    }
    if (++repeat >= (uint32_t)kRepeatWrap) repeat = kRepeatFirst;
    if (repeat == 1 || repeat == (uint32_t)kRepeatFirst) b |= pulse;
}

void Buttons() {
    const pad_record &one = pad_records[0];
    const pad_record &two = pad_records[1];
    bool main = false, alt = false;
    if (one.kind != PAD_KIND_MOUSE) {
        const bool twirlon = one.kind == PAD_KIND_TWIRLON;
        // START works as the main button on either kind of pad; a twirlon uses CROSS and SQUARE
        // where the others use CIRCLE and CROSS.
        main = (one.held & (twirlon ? (PAD_START | PAD_CROSS) : (PAD_START | PAD_CIRCLE))) != 0;
        alt = (one.held & (twirlon ? PAD_SQUARE : PAD_CROSS)) != 0;
    }
    if (two.kind == PAD_KIND_MOUSE) {
        main = main || (two.held & kMouseLeft);
        alt = alt || (two.held & kMouseRight);
    }
    ButtonFlags(main, P.main_repeat, 0);
    ButtonFlags(alt, P.alt_repeat, 1);
}

// A grid word, with the vertical grid's column word picked by v.
int32_t &Word(int32_t index) { return P.nav[Clamp(index, 0, EDITOR_NAV_WORDS - 1)]; }

void Apply(const EditorNavStep &step) {
    for (int i = 0; i < step.count && i < 3; ++i) Word(step.set[i][0]) = step.set[i][1];
}

} // namespace

extern "C" {

// A modal state returns before anything changes, so position and button flags keep their last
// values. The flags also stand still during a glide, since Buttons is reached only when the
// pointer is free or settled on a button.
void editor_pointer_input(void) {
    if (P.editor_flags & EDITOR_MODAL) return;
    if (P.editor_flags & EDITOR_GLIDING) {
        GlideStep();
        if (P.glide_progress < kFull) return;
        P.editor_flags &= ~(EDITOR_GLIDING | EDITOR_PARKED);
        // The free position must take over the arrival point, or Movement, which runs next in this
        // same frame, would put the pointer back where it was before the glide.
        P.free_x = P.pointer_x;
        P.free_y = P.pointer_y;
    } else if (P.editor_flags & EDITOR_PARKED) {
        // While captured, a parked pointer neither glides nor steps, even if L1 is let go; only
        // the button flags go on.
        if (!(P.editor_flags & EDITOR_CAPTURED)) {
            GlideStep();
            if (P.glide_progress < kFull) return;
            Directions();
        }
        Buttons();
        return;
    }
    Movement();
    // Tested after Movement so that the glide starts from this frame's position. EnterParked sets
    // the button flags itself, hence the return before Buttons.
    if (!(P.editor_flags & EDITOR_CAPTURED) && !PortOneMouse() && (pad_records[0].pressed & PAD_L1)) {
        EnterParked();
        return;
    }
    Buttons();
}

// The target is not clamped here. On arrival Movement applies the confinement, so a point outside
// it ends up at the nearest edge.
void editor_glide_to(int32_t x, int32_t y) {
    P.editor_flags |= EDITOR_GLIDING;
    P.glide_from[0] = P.pointer_x;
    P.glide_from[1] = P.pointer_y;
    P.glide_to[0] = (int16_t)x;
    P.glide_to[1] = (int16_t)y;
    P.glide_progress = 0;
    GlideSpeed();
}

void editor_nav_reset(void) {
    P.nav_current = 0;
    for (int32_t &w : P.nav_last) w = 0;
    for (int32_t &w : P.nav) w = 0;
    P.nav[EDITOR_NAV_L1] = 1;
    P.nav[EDITOR_NAV_C1] = 1;
}

// A vertical move reads the grid from V, its column from the C word of that grid and the place
// from Y; a horizontal one uses H, an L word and X. The clamps affect only the lookup and leave
// the words as they are.
void snap_move(int32_t vertical) {
    const int32_t grid = vertical ? Clamp(P.nav[EDITOR_NAV_V], 0, 4) : Clamp(P.nav[EDITOR_NAV_H], 0, 2);
    const EditorNavGrid &g = editor_nav_grids[vertical ? 1 : 0][grid];
    const int32_t line = vertical ? P.nav[EDITOR_NAV_C0 + grid] : P.nav[EDITOR_NAV_L0 + grid];
    const int32_t place = vertical ? P.nav[EDITOR_NAV_Y] : P.nav[EDITOR_NAV_X];
    const int32_t row = g.cells[Clamp(line, 0, g.lines - 1) * g.columns + Clamp(place, 0, g.columns - 1)];
    P.nav_current = row;
    Centre(row, P.glide_to);
    GlideSpeed();
    // With progress at 4096 this puts the pointer on the new button at once; during the approach
    // it only bends the path. The new speed also serves the way back to glide_from.
    GlidePlace();
}

// Table steps set their words first and then move along the chosen grid; a step whose move is
// neither H, V nor S changes words only. S marks the moves whose target depends on the words left
// by earlier steps.
void editor_nav_handler(int32_t row, int32_t arg) {
    if (row < 0 || row >= EDITOR_NAV_BUTTONS) return;
    int32_t entry;
    switch (arg) {
    case EDITOR_NAV_FOCUS: entry = 0; break;
    case EDITOR_NAV_UP: entry = 1; break;
    case EDITOR_NAV_DOWN: entry = 2; break;
    case EDITOR_NAV_LEFT: entry = 3; break;
    case EDITOR_NAV_RIGHT: entry = 4; break;
    default: return;
    }
    const EditorNavStep &step = editor_nav_steps[row][entry];
    int32_t *n = P.nav;
    char move = step.move;
    if (move == 'S') {
        if (row == 0) { // up from the emblem choice: to the bottom of the column it came by
            n[EDITOR_NAV_H] = 2;
            if (n[EDITOR_NAV_V] == 0) {
                n[EDITOR_NAV_V] = 1, n[EDITOR_NAV_Y] = 5, n[EDITOR_NAV_L2] = 1;
            } else {
                n[EDITOR_NAV_V] = 2, n[EDITOR_NAV_Y] = 8;
                n[EDITOR_NAV_L2] = n[EDITOR_NAV_C2] == 4 ? 0 : 1;
            }
            move = 'V';
        } else if (row == 15) { // right from swap: back to the left column, on the line it was
            // The horizontal move below does not read V or C0; they are set here for a later up or
            // down. An L0 outside 0..4 leaves both unchanged.
            const int32_t l0 = n[EDITOR_NAV_L0];
            if (l0 == 1 || l0 == 2) n[EDITOR_NAV_C0] = 0, n[EDITOR_NAV_V] = 0;
            else if (l0 == 0 || l0 == 3) n[EDITOR_NAV_V] = 0;
            else if (l0 == 4) n[EDITOR_NAV_V] = 1;
            n[EDITOR_NAV_X] = 0;
            move = 'H';
        } else { // row 17 left: the last swatch column of the line
            n[EDITOR_NAV_C2] = n[EDITOR_NAV_L2] == 0 ? 4 : 3;
            n[EDITOR_NAV_V] = 2;
            n[EDITOR_NAV_X] = 7;
            move = 'H';
        }
    } else {
        Apply(step);
    }
    if (move == 'H') snap_move(0);
    else if (move == 'V') snap_move(1);
}

// The order is row, H, V, X, Y, as EnterParked reads it back. The L and C words are not saved
// here; they simply stay in P.nav.
void snap_remember(void) {
    P.nav_last[0] = P.nav_current;
    P.nav_last[1] = P.nav[EDITOR_NAV_H];
    P.nav_last[2] = P.nav[EDITOR_NAV_V];
    P.nav_last[3] = P.nav[EDITOR_NAV_X];
    P.nav_last[4] = P.nav[EDITOR_NAV_Y];
}

// While parked the argument is ignored, because nav_current already names the button.
void editor_nav_clicked(int32_t row) {
    if (P.editor_flags & EDITOR_PARKED) {
        snap_remember();
        return;
    }
    if (row < 0 || row >= EDITOR_NAV_BUTTONS) return;
    const int8_t *r = editor_nav_remember[row];
    P.nav_last[0] = row;
    for (int i = 0; i < 4; ++i) P.nav_last[1 + i] = r[i];
    // The last four table values are two pairs of word index and value, written straight to P.nav
    // because nav_last has no room for them. Both indices must lie within 0..11.
    P.nav[r[4]] = r[5];
    P.nav[r[6]] = r[7];
}

int32_t pointer_outside_button(int32_t row) {
    // A row without a rectangle counts as outside, so it can never appear to be under the pointer.
    if (row < 0 || row >= EDITOR_PANEL_BUTTONS) return 1;
    const PanelButton &b = panel_buttons[row];
    return pointer_outside_rect(b.x, b.y, b.w, b.h);
}

void confine_to_button(int32_t row) {
    // An invalid row leaves the current confinement in force.
    if (row < 0 || row >= EDITOR_PANEL_BUTTONS) return;
    const PanelButton &b = panel_buttons[row];
    confine_pointer(b.x, b.y, b.w, b.h);
}

} // extern "C"
