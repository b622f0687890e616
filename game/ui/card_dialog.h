// The memory-card dialog that every save and load runs through: its kind
// word, set by the screen that opens it, and the upload of emblem pictures
// to the car slots' places in VRAM.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Which dialog the card screens run (where its script starts and where it
   returns). */
extern uint16_t card_dialog_kind;

/* Uploads emblem picture n of `records` (2,112-byte pictures) for car slot
   `slot`: its colour table to ((slot + 40) x 16, 64), its pixels to
   ((slot + 40) x 16, 0); n below 0 clears the slot's colour row. */
void upload_emblem(const void *records, int32_t n, int32_t slot);

#ifdef __cplusplus
}
#endif
