// Triangle course items (kinds 9 and 10): depth-cued textured triangles,
// drawn flat when far and gouraud when near, and, where the item asks for
// it, subdivided recursively into four at the edge midpoints (down to four
// levels) with every sub-triangle culled on its own and crack lines along
// the item's outer edges. The subdivision works on the triangle scratch of
// course_draw_state: slot 0 holds the item's corners, slot k the midpoints
// made at level k.
#pragma once

#include <stdint.h>

#include "game/render3d/course_items.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TRI_DEPTH_MAX = 4,                /* deeper subdivision counts as this */
    TRI_OUTLINE_PART = 0x40000000,    /* or-ed into the part number of crack lines */
};

/* Subdivides the triangle in slot 0 (positions, colours and screen points
   set) `depth` times (above 4 counts as 4) with its crack lines, then
   reloads the far colour from kept_far_colour. */
void draw_subdivided_triangle(uint32_t tex0, uint32_t tex1, uint16_t uv2, int32_t depth);
/* Draws the triangle (p, q, r) subdivided `depth` times, its midpoints in
   slot `slot` + 1; `edges` bit 0, 1, 2: edge p-q, q-r, p-r lies on the
   item's outer edge; `part` the triangle's part number. */
void subdivide_triangle(TriVertex *p, TriVertex *q, TriVertex *r, int32_t depth, int32_t slot, uint32_t edges,
                        uint32_t part);
/* 1 when the projected triangle is on screen and faces the camera. */
int32_t sub_triangle_visible(const TriVertex *p, const TriVertex *q, const TriVertex *r);

#ifdef __cplusplus
}
#endif
