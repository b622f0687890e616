// The game's one-time start-up: the console libraries in their order, the
// pack file's directory, and every record that the game keeps across
// screens reset (options, names, selection and progress, emblems, order
// slots, car records, car lists, course pointers); then work memory laid out.
#pragma once

#include <stdint.h>

#include "game/core/game_words.h"
#include "game/game.h"

#ifdef __cplusplus
extern "C" {
#endif

/* CdSetDebug(1), the pack file's directory, cd_read_ptr at the work base. */
void init_cd_data(void);
/* Both pad records and motor records cleared, no controller seen, direct
   controller polling started. */
void init_gamepads(void);
/* The options record's defaults. */
void init_play_options(void);
/* Writes the blank emblem picture (transparent, all pixels 0). */
void init_emblem(EmblemRecord *picture);
/* The selection screens' car lists, the course pointers and the counters. */
void init_counters(void);
/* Formats the memory card in a port and slot; 0 when the port has no card. */
int32_t card_format_slot(int32_t port, int32_t card);

/* The blank emblem picture's sixteen colours. */
extern const uint16_t blank_emblem_colours[16];
/* The car codes of the selection screens' default car lists, with their classes. */
extern const int16_t default_car_codes[8];
extern const uint8_t default_car_classes[8];

#ifdef __cplusplus
}
#endif
