// The night course's quads (kinds 2 and 3 of course 8): a quad is seen only
// where the car's headlight reaches it. In the sections the headlight lights
// (headlight_sections) each quad is projected a second time through the
// headlight projector (headlight_matrix), and each corner, or each point of
// its grid, is coloured by its place and depth in that projection; quads
// out of the light are drawn as untextured black quads, so that they still
// hide what lies behind them. The camera matrix of the view record is put
// back in the GTE after every use of the projector.
#pragma once

#include <stdint.h>

#include "game/render3d/course_item_draw.h"
#include "game/render3d/course_items.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    HEADLIGHT_FAR = 9600,             /* headlight depth where the light ends */
    HEADLIGHT_LAMP_DISTANCE = 287,    /* a lit quad reaches beyond this headlight depth */
    HEADLIGHT_CENTRE_X = 160,         /* the brightest point in headlight screen coordinates */
    HEADLIGHT_CENTRE_Y = 240,
    HEADLIGHT_LEVEL_MAX = 4,          /* a lit quad's levels grow by 2 up to this */
    HEADLIGHT_SECTION_BITS = 32,      /* entries past bit 31 of the lit mask are unlit */
};

/* The colour word (command 0x3C) of a point whose headlight screen point
   is sxy (y << 16 | x) at headlight depth sz: red = green = v, blue = three
   quarters of v, v falling off from the light's centre and with depth. */
uint32_t headlight_colour(uint32_t sxy, int32_t sz);
/* The grid of a night quad: as subdivide_flat_quad, without crack lines or
   facing tests; each sub-quad a gouraud textured quad of headlight colours
   while proj_flags has PROJ_HEADLIGHT, else a black quad. */
void subdivide_night_quad(int32_t a, int32_t b, const CourseTexRecord *tex);
/* fill_grid_row for night quads: the inner points blended, then (with
   PROJ_HEADLIGHT) every point coloured through the projector, then the row
   projected in the view. */
void fill_night_row(grid_point *row, int32_t n, int32_t step);

#ifdef __cplusplus
}
#endif
