// Near course quads drawn as a grid of smaller quads: the grid points are
// blended in model space on the GTE and projected row by row, so that the
// perspective holds inside large road and wall polygons; texture
// coordinates (and the colours of gouraud grids) are blended alongside.
// Crack lines trace the patch's border so that no gap opens against a
// neighbour subdivided differently. Inputs come from course_draw_state
// (corners, corner_xy, clut, tpage, edge_colour, proj_flags, near,
// tag_flags, ot_entry); the flat colour is corner 0's colour.
#pragma once

#include <stdint.h>

#include "game/render3d/course_item_draw.h"
#include "game/render3d/course_items.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    GRID_LEVEL_MAX = 12,              /* a deeper row level would make the row step 0 */
    GRID_COLUMNS_MAX = 16,
    GRID_TAG_OLD = 2,                 /* tag flags of the grid a changed item drew last frame */
    GRID_TAG_NEW = 4,                 /* and of the grid it draws now */
};

/* A grid's shape: the row level `a` held to 0..GRID_LEVEL_MAX, `n` = 2^b
   columns (b held to 0..4) with the step of their blend weights, and the
   level bits of the draw state's part word (a << 27 | b << 24). */
typedef struct GridShape {
    int32_t a, n, step;
    uint32_t levels;
} GridShape;

/* The start of a grid of 2^a rows by 2^b columns that the flat, gouraud and
   night grids share: its shape, the draw state's line count 0 and part word
   at the first row, and the four corners' texture coordinates from `tex`. */
GridShape begin_grid(int32_t a, int32_t b, const CourseTexRecord *tex);

/* The blends of point q towards point p by w (0..4096): position (INTPL)
   and texture coordinates (DPCS), and the colour (DPCS) when `colour`;
   q + (p - q) x w / 4096 into `out`. Leaves the far colour changed. */
void blend_grid_point(const grid_point *p, const grid_point *q, int32_t w, grid_point *out, int32_t colour);
/* A sub-quad's screen test on its four projected points. */
int32_t grid_quad_off_screen(const grid_point *const points[4]);

/* Fills points 1 .. n-1 of a row between its points 0 and n (position and
   texture blends, with colours in the gouraud form) and projects the row. */
void fill_grid_row(grid_point *row, int32_t n, int32_t step);
void fill_grid_row_gouraud(grid_point *row, int32_t n, int32_t step);
/* Projects a row's points three at a time from point 0 until at least n
   are done: screen points into their first words, depths into z. */
void project_grid_row(grid_point *row, int32_t n);

/* A grid of 2^a rows by 2^b columns (16 for b above 4) of flat or gouraud
   textured quads, with its crack lines. */
void subdivide_flat_quad(int32_t a, int32_t b, const CourseTexRecord *tex);
void subdivide_gouraud_quad(int32_t a, int32_t b, const CourseTexRecord *tex);
/* The flat grid under the variant rule (below), then the far colour
   reloaded from kept_far_colour. */
void subdivide_flat_quad_variants(int32_t a, int32_t b, const CourseTexRecord *tex);

/* The variant rule: when the item's levels changed since last frame
   (interp_tag_changed) and tag_flags has no bit 1, both grids are drawn,
   the old marked 2 and the new 4; otherwise the grid once. */
typedef void (*course_grid_fn)(int32_t a, int32_t b, const CourseTexRecord *tex);
void subdivide_with_variants(course_grid_fn grid, int32_t a, int32_t b, const CourseTexRecord *tex);

#ifdef __cplusplus
}
#endif
