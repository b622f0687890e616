// Car packages: one pack file per car with its parameter record, its data
// block, its model block, its lamp set (a triple block) and its 64 x 256
// texture page. A screen asks for a car through the request latch; the
// package loader reads it, installs it into one of the four car slots,
// uploads its page to the slot's place in VRAM, carves the slot's lamp
// buffers and, for a car in a chosen colour, copies the colour patch into
// the slot's page.
//
// Package layout: offsets from the file's start at bytes 4 to 20 of the
// five parts, in this order; the texture page comes last (everything the
// other parts hold lies before it, since the loader reuses the page's bytes
// once the page is in VRAM).
#pragma once

#include <stdint.h>

#include "game/core/reloc.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CAR_SLOTS = 4,
    CAR_PACKAGE_PARAMETERS = 1,        /* the package's header words */
    CAR_PACKAGE_DATA = 2,
    CAR_PACKAGE_MODEL_BLOCK = 3,
    CAR_PACKAGE_LAMP_SET = 4,
    CAR_PACKAGE_PAGE = 5,
    CAR_PAGE_X = 384,                  /* slot s's page at (384 + 64 s, 0) */
    CAR_PAGE_WIDTH = 64,
    CAR_PAGE_HEIGHT = 256,
    CAR_PAGE_BYTES = CAR_PAGE_WIDTH * CAR_PAGE_HEIGHT * 2,
    CAR_PARAMETER_BYTES = 480,         /* up to the limit word at 478 */
    CAR_GEAR_TABLE_AT = 456,           /* i32 count n, then n + 1 entries */
    CAR_GEAR_BYTES = 60,
    CAR_DATA_BYTES = 22,               /* up to the lamp colour word after the dimension words */
    CAR_DATA_LAMP_KIND = 10,
    CAR_DATA_SOFTNESS = 11,
    /* What the entrant panel shows of a car's data block: its number byte
       (shown + 1), its flag byte (above 0 picks the first of two icons) and a
       16-bit figure of three digits. The package format we read does not
       place them; these bytes are this program's. */
    CAR_DATA_NUMBER = 0,
    CAR_DATA_FLAG = 1,
    CAR_DATA_FIGURE = 2,
    CAR_LAMP_SET_ENTRIES = 5,          /* entries the loader reads: 1 and 4 size the buffers */
    CAR_LAMP_SPARK_KIND = 2,
    COLOUR_PATCH_NONE = 19,            /* copy_colour_patch when nothing is done */
    COLOUR_PATCH_WIDTH = 16,
    COLOUR_PATCH_HEIGHT = 20,
    COLOUR_PATCH_X = 432,              /* in slot s's page: (432 + 64 s, 216) */
    COLOUR_PATCH_Y = 216,
};

/* Per car slot, its lamp set: the relocated triple table of its package. */
extern const RelocTripleTable *car_lamp_sets[CAR_SLOTS];

/* The colour group of each car number 0..19, and the palette index by
   maker 0..3 and colour choice 0..15. */
extern const uint8_t car_colour_groups[20];
extern const uint8_t car_palette_index[4][16];

/* Consumer of the request latch: reads the latched package and installs it
   into the latched slot; 0 while working, 1 when the car is installed. */
int32_t load_car_package(void);

/* The package `file` (as it lies in work memory) into car slot 0..3: every
   part checked, then installed in order, the page uploaded, cd_read_ptr at
   the page's first byte and the slot's lamp instances bound. */
void install_car_package(LoadedFile file, int32_t slot);

/* Points the slot's four lamp instances at its lamp set and carves their
   buffers at cd_read_ptr: per instance, four head-ring and four tail-ring
   buffers in turn (8 bytes a vertex of entry 1 and of entry 4 of the set,
   each count rounded up to a multiple of 3), then eight brake-ring buffers
   (as the tail ring's), then for lamp kind 2 a cleared 256-byte spark block. */
void bind_car_instances(const RelocTripleTable *table, int32_t slot);

/* Builds, at the front of entry 0 of cur_ot, the move of the colour patch
   of (maker, choice) for the car's colour group into the slot's page, with
   the mask-bits packet before it; 0, or 19 when nothing is done (the car of
   maker 0, car 19, team 2; or values outside the tables). */
int32_t copy_colour_patch(int32_t team, int32_t maker, int32_t car, int32_t choice, int32_t slot);

/* Clears the streak counters and state of all 16 lamp instances. */
void reset_car_anims(void);

#ifdef __cplusplus
}
#endif
