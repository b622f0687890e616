// The serial link module's race words that its race frame, its result screen
// and its course screen share: the place store, the finishing order and the
// win counts, kept in one record that the module's snapshot covers.
#pragma once

#include <stdint.h>

#include "game/render3d/view_record.h"

enum { LINK_CARS = 4, LINK_MOST_WINS = 99 };

struct SerialLinkRace {
    int16_t places[LINK_CARS];     // the place of cars 0..3 when the race ended
    int16_t finish_order[LINK_CARS];   // the car index in places 0..3
    int16_t wins[LINK_CARS];       // battles won per car, at most 99
    int32_t result_cursor;         // the result menu's item, 0..1
    ViewPosition cameras[2];       // each view's camera between frames
};

extern SerialLinkRace serial_link_race;
