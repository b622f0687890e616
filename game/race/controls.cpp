// Controllers and per-car input (see the header): the records.
#include "game/race/controls.h"

extern "C" {
pad_record pad_records[2];
pad_motor pad_motors[2];
uint8_t pad_receive[2][PAD_RECEIVE_BYTES];
}
