// The link lobby's texts (see the header): per slot of the other console its
// player label and its state, then the seconds until the lobby closes and
// the marker that runs across the screen as they pass.
#include "game/ui/lobby_text.h"

#include <stdio.h>

#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/ui/selection_panels.h"

namespace {

constexpr int32_t kSlotStep = 194;          // the bottom slot's texts stand this much lower
constexpr int32_t kLabelX = 12, kLabelY = 64, kDigitX = 88;
constexpr int32_t kStateX = 60, kStateY = 120, kWaitY = 150;
constexpr int32_t kSecondsX = 44, kCloseX = 32;
constexpr int32_t kSecondsY[2] = {244, 228};   // by layout: European, Japanese
constexpr int32_t kMarkerY[2] = {224, 208};
constexpr uint8_t kAccepting = 0, kAccepted = 1, kNoPlayer = 255;

int32_t Layout() { return region_id == 1 ? 1 : 0; }

void DrawSlot(int32_t side, int32_t k) {
    const int32_t dy = k * kSlotStep;
    char digit[2] = {(char)('1' + k + 2 * (side ^ 1)), 0};
    draw_big_text(kLabelX, kLabelY + dy, "*PLAYER");
    draw_big_text(kDigitX, kLabelY + dy, digit);
    switch (LinkEntryState[(1 - side) * 2 + k]) {
    case kAccepting:
        draw_big_text(kStateX, kStateY + dy, "*NOW ACCEPTING ENTRIES.");
        break;
    case kAccepted:
        draw_big_text(kStateX, kStateY + dy, "*ENTRY ACCEPTED.");
        draw_big_text(kStateX, kWaitY + dy, "*PLEASE WAIT.");
        break;
    case kNoPlayer:
        draw_big_text(kStateX, kStateY + dy, "*NO PLAYER");
        break;
    default:   // a value the peer should not send: only the label
        break;
    }
}

} // namespace

extern "C" {

void draw_lobby_text(int32_t side) {
    // Only sides 0 and 1 name a pair of slots of the other console.
    if (side != 0 && side != 1) return;
    for (int32_t k = 0; k < 2; ++k) DrawSlot(side, k);

    const int64_t countdown = RaceTimeRemaining;
    const int32_t layout = Layout();
    int64_t seconds = countdown / (video_60hz ? 60 : 50);
    // Two digits: a count outside 0..99 (the lobby never keeps one) is held at its end.
    if (seconds < 0) seconds = 0;
    if (seconds > 99) seconds = 99;
    char digits[4];
    snprintf(digits, sizeof digits, "%02d", (int)seconds);
    draw_big_text(kSecondsX, kSecondsY[layout], digits);
    draw_big_text(kCloseX, kSecondsY[layout], "*   SECONDS UNTIL CLOSE.");

    const int64_t x = video_60hz ? (153600 - countdown * 256) / 600 + 32 : (153600 - 25600 - countdown * 256) / 500 + 32;
    // Far outside the screen the marker is not drawn (a position must fit a packet's 16 bits).
    if (x < -1024 || x > 1024) return;
    draw_big_text((int32_t)x, kMarkerY[layout], "[]");
}

} // extern "C"
