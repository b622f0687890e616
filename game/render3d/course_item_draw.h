// The steps every course item is drawn through: its projection and
// classification (does it face the camera, is it on screen, in front of the
// near plane, how deep, far or near, how finely to subdivide, into which
// ordering-table entry) and its packets (textured quads with and without a
// texture window, and the crack lines along the borders of subdivided
// items), tagged for the in-between frames while an object tag is set.
// They work on course_draw_state with the course transform in the GTE.
#pragma once

#include <stdint.h>

#include "game/render3d/course_items.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ITEM_INDEX_LIMIT = 447,           /* a deeper index is dropped */
    ITEM_BASE_ENTRY = 128,            /* entry = 128 + bias + index */
    ITEM_NEAR_DEPTH = 290,            /* a corner at this screen depth or nearer is near */
    ITEM_TAG_MARGIN = 160,            /* pixels added around the screen while tagging */
    ITEM_POLYLINE4_DEEPER = 20,       /* four-point crack lines go this many entries farther */
    ITEM_TAG_BACK_FACING = 0xA,       /* tag flags of a near item drawn although it faces away */
    ITEM_TAG_NEAR_PLANE = 2,          /* tag flags of an item at index 0 in front of the near plane */
    TEX_WINDOW_COMMAND = (int32_t)0xE2000000u,
    ITEM_BLACK_QUAD = 0x28000000,     /* untextured flat quad, black */
};

/* A quad to project: corner x (bits 0-15) and y (16-31), corner z (low 16
   bits), the item's flags, levels and edge colour words, and a face normal
   to light it with (null: none). */
typedef struct CourseQuadBlock {
    uint32_t xy[4];
    uint32_t z[4];
    uint32_t flags, levels, edge_word;
    const CourseNormal *normal;
} CourseQuadBlock;

/* What the classification found. */
typedef struct QuadClass {
    int32_t index;                    /* OTZ >> the view's detail level */
    int32_t far;                      /* a far polygon: drawn flat and cheap */
    int32_t half;                     /* use the half-size texture */
    int32_t subdivide;                /* near with a level above 0 */
    int32_t level_a, level_b;         /* levels left after the depth class; 0 when far */
} QuadClass;

/* Projects and classifies a quad: 1 when it is to be drawn (corner_xy,
   bias, edge_colour, proj_flags, near, tag_flags and ot_entry set), 0 when
   it is dropped (`out` filled as far as the steps got). With a normal the
   lit colour (NCS) is left in the GTE's RGB2. The caller fills `corners`. */
int32_t project_course_quad(const CourseQuadBlock *quad, QuadClass *out);
/* The same from an item's packed corner block, without a normal; also
   writes the corners' positions into `corners` (texture fields 0). */
int32_t project_course_quad_args(const CourseQuadCorners *corners, uint32_t flags, uint32_t levels,
                                 uint32_t edge_word, int32_t *far, int32_t *half, int32_t *level_a, int32_t *level_b,
                                 int32_t *subdivide);
/* The projection half: 1 when the quad faces the camera or stays by the
   tagging rule; writes `corners` as above. */
int32_t project_quad_words(uint32_t xy0, uint32_t z01, uint32_t xy1, uint32_t xy2, uint32_t z23, uint32_t xy3,
                           uint32_t flags, uint32_t edge_word);
/* The classification half on the quad just projected: 1 when it is drawn. */
int32_t classify_projected_quad(uint32_t flags, uint32_t levels, QuadClass *out);

/* classify_projected_quad with the fixed depth classes 1008, 816, 608,
   384 whatever the view's near-class flag (the night course's quads). */
int32_t classify_night_quad(uint32_t flags, uint32_t levels, QuadClass *out);
/* 1 when all n screen points (y << 16 | x) lie beyond one border of the
   view's viewport, widened by the side margin and, while tagging, by 160. */
int32_t course_points_off_screen(const uint32_t *xy, int32_t n);

/* A single quad's texture words: tex0 (u, v of corner 0, CLUT), tex1 (u, v
   of corner 1, page), u, v of corners 2 and 3. */
typedef struct CourseTexRecord {
    uint32_t tex0, tex1;
    uint16_t uv2, uv3;
} CourseTexRecord;
/* The half-size texture forms: every u, v pair halved (CLUT and page
   kept), and a window word's. */
CourseTexRecord half_texture_record(CourseTexRecord tex);
uint32_t half_texture_window(uint32_t window);

/* A flat textured quad of the four corner_xy points linked at ot_entry,
   tagged with part and tag_flags while tagging. */
void emit_tex_quad(const CourseTexRecord *tex, uint32_t colour);
/* A reset window packet, the quad, and a set packet {0xE2000000, window}. */
void emit_tex_quad_tw(const CourseTexRecord *tex, uint32_t colour, uint32_t window);
/* A gouraud textured quad of the four corner_xy points and colours, and an
   untextured black quad of them, linked and tagged as emit_tex_quad. */
void emit_gouraud_tex_quad(const CourseTexRecord *tex, const uint32_t colours[4]);
void emit_black_quad(void);
/* Texture-window packets linked at ot_entry: {0xE2000000, 0}, and
   {first, second}. */
void emit_window_reset(void);
void emit_window_set(uint32_t first, uint32_t second);
/* Crack lines of the edge colour through screen points given by value: at
   ot_entry, the four-point form 20 entries farther. */
void emit_edge_line(uint32_t a, uint32_t b);
void emit_edge_polyline3(uint32_t a, uint32_t b, uint32_t c);
void emit_edge_polyline4(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
/* Traces points n .. 0 of a grid row (its screen words) with polylines. */
void emit_row_edges(const grid_point *row, int32_t n);

/* Around the billboards' loop: keeps GTE control registers 0-15, loads 0-4
   with camera_tilt and 8-15 with camera_rotation and its translation; and
   puts the kept registers back. */
void billboard_gte_enter(void);
void billboard_gte_leave(void);

/* Room for a packet of `words` GP0 words at the pass's cursor, linked at
   the head of ot_entry; its first word, or null when the primitive area is
   full. */
uint32_t *course_item_packet(uint32_t words);
/* Writes a screen word taken from `src` into `dst` with its precise value. */
void course_item_xy(uint32_t *dst, uint32_t *src);
/* Tags the packet at `w` with object_identity and part while tagging. */
void course_item_tag(uint32_t *w, int32_t flags);

#ifdef __cplusplus
}
#endif
