// Stand-in for the garage's paint screen until the car change, paint and
// emblem choice exist: its set-up puts the slot's paint colour and emblem
// into the shown car's choice words and enters the paint job, whose own
// stand-in goes straight back to the car-information screen. Delete this
// file when the paint screen lands.
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/modes/garage/garage.h"

extern "C" void garage_paint_setup(int32_t paint, int32_t emblem) {
    PlayerCourseChoices[0][0] = (int16_t)paint;
    PlayerCourseChoices[0][1] = (int16_t)emblem;
    enter_job(0x0144);  // 1.68
}
