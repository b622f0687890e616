// Selection rows and car codes (see the header).
#include "game/ui/selection_rows.h"

extern "C" {
// Keeps the selection rows and turns a row into one packed number and back, with a range check for
// each form.
uint8_t SelectionRows[SELECTION_ROWS][4];
}

extern "C" int32_t pack_car_code(const uint8_t *row) { return row[0] * 160 + row[1] * 40 + row[2]; }

extern "C" void unpack_car_code(uint8_t *row, int32_t code) {
    row[0] = (uint8_t)(code / 160);
    // Code 250 gives 6 - 1 x 4 = maker 2.
    row[1] = (uint8_t)(code / 40 - (code / 160) * 4);
    row[2] = (uint8_t)(code % 40);
}

extern "C" int32_t selection_row_valid(const uint8_t *row) {
    return row && row[0] < 4 && row[1] < 4 && row[2] < 40 ? 1 : 0;
}

extern "C" int32_t car_code_valid(int32_t code) { return code >= 0 && code < CAR_CODE_LIMIT ? 1 : 0; }
