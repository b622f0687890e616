// The three small animated menu elements: the stripe box (a wire frame that
// draws itself), the icon sprite (a framed picture panel cycling through
// pictures) and the intro item (a large title picture that fades or folds
// in). One pool of each per screen.
#pragma once

#include <stddef.h>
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
   icon-sheet file at `sheets`; a sprite's pictures are read only inside its
   sheet. */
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

/* Slot of ordering table 0 that the intro picture is drawn into, behind the
   menu elements. */
enum { INTRO_SLOT = 694 };

/* One step and drawing of stripe box n: 1 once it is complete (state 5). */
int32_t update_stripe_box(int32_t n);
/* One step and drawing of icon sprite n: 1 while its state is below 128. */
int32_t update_icon_sprite(int32_t n);
/* One step and drawing of intro item n: 0 waiting or hidden, 1 animating,
   2 resting fully visible. */
int32_t update_intro_item(int32_t n);
/* The intro picture's 18 blocks at brightness b (128: as stored). */
void draw_intro_fade(int32_t n, int32_t brightness);
/* Mode 1: every 24 x 48 cell as two textured triangles folded by
   -12 wave / 128; mode 0: plain sprites; other modes nothing. */
void draw_intro_tiles(int32_t n, int32_t mode, int32_t wave, int32_t semi);

/* 1 when the picture (a TIM image: header, optional colour table, pixel
   block) lies wholly inside the `room` bytes at `image`. */
int32_t picture_fits(const uint8_t *image, size_t room);

#ifdef __cplusplus
}
static_assert(sizeof(stripe_box) == 16, "stripe box record");
static_assert(sizeof(icon_sprite) == 32, "icon sprite record");
static_assert(sizeof(intro_item) == 28, "intro item record");
#endif
