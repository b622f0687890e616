// The three small animated menu elements: the stripe box (a wire frame that
// draws itself), the icon sprite (a framed picture panel cycling through
// pictures) and the intro item (a large title picture that fades or folds
// in). One pool of each per screen.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct stripe_box {
    int16_t kind;
    int16_t restart;
    int16_t x, y, width, height;
    int16_t state;
    int16_t step;
} stripe_box;

typedef struct icon_sprite {
    int8_t picture;         /* index of the picture shown */
    uint8_t picture_count;
    uint8_t state;
    uint8_t counter;
    uint8_t spare4;
    uint8_t hold;           /* frames a picture is held */
    uint8_t sectors;        /* 2048-byte units of one picture */
    uint8_t stripe;         /* the stripe box that frames it */
    int16_t x, y, width, height;
    int16_t tpage, clut;
    uint8_t u, v;
    uint8_t spare22[2];
    uint8_t *pictures;      /* the loaded picture records */
} icon_sprite;

enum { ICON_SHEET_BYTES = 49152 };  /* one sheet of the icon-sheet file */

/* Points the four icon sprites of the pool at the first four sheets of the
   icon-sheet file at `sheets`. */
void set_icon_sheets(uint8_t *sheets);

typedef struct intro_item {
    uint8_t spare0;
    int8_t state;
    uint8_t counter;
    uint8_t stripe;
    int16_t x, y;
    int16_t texture_x, texture_y;
    int16_t clut_x, clut_row;
    uint8_t template_bytes[2];
    uint8_t unused[10];     /* the pool keeps 28 bytes a record */
} intro_item;

#ifdef __cplusplus
}
static_assert(sizeof(stripe_box) == 16, "stripe box record");
static_assert(sizeof(icon_sprite) == 32, "icon sprite record");
static_assert(sizeof(intro_item) == 28, "intro item record");
#endif
