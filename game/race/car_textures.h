// The texture slot of a car package. Up to four cars are loaded at a time,
// each with its texture page at its own place in VRAM; the model block and
// the lamp set of a package name the first slot's page and palette, and are
// patched for the slot the car is loaded into. Also the package's file
// number for a car of a selection row.
#pragma once

#include <stdint.h>

#include "game/core/reloc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The pack file number of a car's package: car + 20 x maker + 80 x series
   + 338, or 320 less for the reduced set (full set flag 0). */
int32_t car_file_number(int32_t maker, int32_t series, int32_t car, int32_t full_set);

/* Patches the packet lists of every model of the model block at `block`
   inside `file` for car slot 0..3: palette and texture-page halfwords of the
   kinds that carry them. Every list is walked and checked against the file
   before any halfword changes; a list that runs past the file ends the
   program naming the file and the list. */
void patch_car_model_textures(void *block, int32_t slot, LoadedFile file);

/* The same for the packet lists that the third pointer of each entry of a
   relocated triple table leads to (the car package's lamp set). */
void patch_car_triple_textures(const RelocTripleTable *table, int32_t slot, LoadedFile file);

#ifdef __cplusplus
}
#endif
