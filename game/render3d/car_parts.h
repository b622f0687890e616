// Car part lists: the parts of a car model drawn near the camera, and the
// CLUT and page setting of the car models.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The page from which part lists take their CLUT and page words; negative
   switches part lists off. */
extern int32_t part_list_page;
void set_model_clut(int32_t page);

#ifdef __cplusplus
}
#endif
