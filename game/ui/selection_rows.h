// Selection rows and car codes: the choice of team, maker, car and option
// for each car slot, and the packed car code (team x 160 + maker x 40 + car)
// in which the choices travel between screens, saves, link data and replays.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SELECTION_ROWS = 8,        /* rows 0..3 the players' and entrants' cars */
    CAR_CODE_LIMIT = 640,      /* codes of valid rows are 0..639 */
};

/* Per row: team 0..3, maker 0..3, car 0..39, option byte. */
extern uint8_t SelectionRows[SELECTION_ROWS][4];

/* team x 160 + maker x 40 + car; the option byte is not read. */
int32_t pack_car_code(const uint8_t *row);
/* The code back into team, maker and car (truncating division, for every
   code, the empty mark -1 included); the option byte is left as it is. */
void unpack_car_code(uint8_t *row, int32_t code);

/* The checks where rows and codes enter the program (card files, link data,
   replay files) or become file numbers: 1 for a row of team 0..3, maker 0..3
   and car 0..39, and for a code 0..639. */
int32_t selection_row_valid(const uint8_t *row);
int32_t car_code_valid(int32_t code);

#ifdef __cplusplus
}
#endif
