// Car part lists: the parts of a car model drawn near the camera, and the
// CLUT and page setting of the car models.
#pragma once

#include <stdint.h>

#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The page from which part lists take their CLUT and page words; negative
   switches part lists off. */
extern int32_t part_list_page;
void set_model_clut(int32_t page);
/* Draws part list `model` of the current set at a placement (position,
   matrix with the camera's) with a texture offset; 0 when part lists are
   off and the caller draws the model itself. */
int32_t draw_car_part_list(const int32_t *position, MATRIX *matrix, int32_t model, int32_t texture_offset);

#ifdef __cplusplus
}
#endif
