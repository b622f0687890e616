// Car part lists: the parts of a car model drawn near the camera, and the
// CLUT and page setting of the car models.
#pragma once

#include <stdint.h>

#include "game/render3d/view_record.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The page from which part lists take their CLUT and page words; negative
   switches part lists off. */
extern int32_t part_list_page;
void set_model_clut(int32_t page);
/* The game's standing mask-bit setting, or'ed into the 0xE6 drawing-state
   word that restores it after the paint quads; the sound layer's race
   start sets 1 and its stop 0. */
extern int32_t mask_mode;
/* Draws part list `model` of the current set at a placement (position,
   matrix with the camera's) with a texture offset; 0 when part lists are
   off and the caller draws the model itself. */
int32_t draw_car_part_list(const int32_t *position, MATRIX *matrix, int32_t model, int32_t texture_offset);

/* The CLUT word (CLUT at x 64 x (page & 15) + 48, y 127 or 383) and the page
   word (4-bit page at x 64 x (page & 15), y 0 or 256, blending mode 1) of
   the reflection overlays, from a page >= 0. */
uint32_t part_list_clut_word(int32_t page);
uint32_t part_list_page_word(int32_t page);

/* Textured part-list items of 24 bytes (the vertex indices a, b, c, d,
   CLUT/UV 0 at +8, page/UV 1 at +12, UV 2 and 3 at +16 and +18, the bias
   at +21) as semi-transparent quads with the texture as stored, with the
   loaded GTE placement of the current model set; the part lists leave these
   items out, so nothing draws with it. */
void draw_part_tex_quads(const uint8_t *items, view_record_t *view, int32_t count);
/* Projects the quad of a part-list item (its vertex indices a, b, c, d) with
   the loaded GTE placement; 1 when it is to be drawn: depth index
   (OTZ >> detail) inside 0..447 and a triangle facing the camera (a, b, c
   with a positive NCLIP or b, c, d with a negative one; the reverse in the
   mirror view). */
int32_t project_part_quad(view_record_t *view, const uint8_t *item);
/* 1 when four screen points may touch the screen of `height` (twice the
   screen height) widened by the frame margin. */
int32_t part_quad_on_screen(const uint32_t *points, int32_t height);

#ifdef __cplusplus
}
#endif
