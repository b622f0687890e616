// Course items: the geometry near the track, as lists of items of fifteen
// kinds, the handlers that draw them, the handler lists of the nine courses
// and the state through which a course pass hands its view, packet cursor
// and far colour to the handlers.
//
// Every section of the course section block holds, per kind, a {count,
// first} pair: its items of that kind are `count` consecutive records of the
// kind's array (one array per kind for the whole course), read in place.
// Every handler walks the visible-section list through the same item loop:
// the depth-cued kinds reload the far colour first; while an object tag is
// set each record gets an identity (a hash of its words) and the per-record
// fields are cleared; then the handler's step draws the record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/race/course_sections.h"
#include "game/render3d/view_record.h"
#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    COURSE_HANDLER_COURSES = 9,       /* courses 0 to 8 */
    COURSE_ITEM_OBJECT_TAG = 0x1000000,
    GRID_ROW_POINTS = 19,             /* a row of up to 16 segments and two spare points */
    TRI_SLOTS = 5,                    /* the item's corners and four levels of midpoints */
    /* proj_flags */
    PROJ_GTE_ERROR = 1,               /* the GTE flagged an error while projecting the item */
    PROJ_NO_EDGE_LINES = 2,           /* bit 31 of the item's edge colour word */
    PROJ_HEADLIGHT = 8,               /* the night quad is coloured by the headlight */
};

/* ---- item records, read in place from the section block --------------------------------------------------- */

/* The corners of a quad (model space, four world units to one): triangles
   (0, 1, 2) and (1, 2, 3). Kind 11's four corner normals are packed the
   same way. */
typedef struct CourseQuadCorners {
    int16_t x0, y0;                   /* +0 */
    int16_t z0, z1;                   /* +4 */
    int16_t x1, y1;                   /* +8 */
    int16_t x2, y2;                   /* +12 */
    int16_t z2, z3;                   /* +16 */
    int16_t x3, y3;                   /* +20 */
} CourseQuadCorners;

/* tex0: u, v of corner 0 and the CLUT (bits 16-31); tex1: u, v of corner 1
   and the texture page (bits 16-31); tex2: u, v of corner 2 (bits 0-15) and
   of corner 3 (bits 16-31). */
typedef struct CourseItemTex {
    uint32_t tex0, tex1, tex2;
} CourseItemTex;

/* Flags half-word: bit 0 the item may use the half texture when far, bits
   8-15 the ordering-table bias (signed in billboards). Levels half-word:
   bits 0-4 subdivision level a (rows), bits 5-9 level b (columns). Colour
   words: red, green, blue in bytes 0-2, the primitive's GP0 command in byte
   3. Edge colour word: bits 0-23 the crack lines' colour, bit 31 no lines.
   A window word is a whole GP0 texture-window command. */
enum {
    ITEM_HALF_TEXTURE = 1,
    ITEM_BIAS_SHIFT = 8,
    ITEM_LEVEL_MASK = 0x1F,
    ITEM_LEVEL_B_SHIFT = 5,
};

/* Kinds 0 and 4 (gouraud quads; kind 4's colours are depth-cued). */
typedef struct CourseGouraudQuad {
    CourseQuadCorners corners;        /* 0 */
    CourseItemTex tex;                /* 24 */
    uint16_t flags, levels;           /* 36, 38 */
    uint32_t far_colour;              /* 40 */
    uint32_t edge_colour;             /* 44 */
    uint32_t colours[4];              /* 48: corners 0-3 */
} CourseGouraudQuad;
/* Kinds 1 and 5. */
typedef struct CourseGouraudQuadTw {
    CourseGouraudQuad item;
    uint32_t window;                  /* 64 */
} CourseGouraudQuadTw;

/* Kinds 2 and 6 (quads of one colour; kind 6's is depth-cued), and the
   night course's quads. */
typedef struct CourseFlatQuad {
    CourseQuadCorners corners;        /* 0 */
    CourseItemTex tex;                /* 24 */
    uint16_t flags, levels;           /* 36, 38 */
    uint32_t edge_colour;             /* 40 */
    uint32_t colour;                  /* 44 */
} CourseFlatQuad;
/* Kinds 3 and 7. */
typedef struct CourseFlatQuadTw {
    CourseFlatQuad item;
    uint32_t window;                  /* 48 */
} CourseFlatQuadTw;

/* Kind 8: a quad around an origin; its corners are offsets from the origin
   turned by the camera's pitch and roll only. Its bias is the flags' high
   byte taken as signed. */
typedef struct CourseBillboard {
    CourseQuadCorners corners;        /* 0 */
    CourseItemTex tex;                /* 24 */
    uint16_t flags;                   /* 36 */
    int16_t origin_z;                 /* 38 */
    int16_t origin_x, origin_y;       /* 40 */
    uint32_t colour;                  /* 44: depth-cued */
} CourseBillboard;

/* Kind 9: a depth-cued triangle. */
typedef struct CourseTriangle {
    int16_t x0, y0;                   /* +0 */
    int16_t z0, z1;                   /* +4 */
    int16_t x1, y1;                   /* +8 */
    int16_t x2, y2;                   /* +12 */
    uint32_t z2_word;                 /* +16: z of corner 2 (bits 0-15), half texture (bit 16), bias (24-31) */
    uint32_t tex0, tex1;              /* +20, +24 */
    uint8_t u2, v2;                   /* +28 */
    uint16_t levels;                  /* +30: only level b is read */
    uint32_t far_colour;              /* +32 */
    uint32_t edge_colour;             /* +36 */
    uint32_t colours[3];              /* +40: corners 0-2 */
} CourseTriangle;
/* Kind 10. */
typedef struct CourseTriangleTw {
    CourseTriangle item;
    uint32_t window;                  /* 52 */
} CourseTriangleTw;
enum {
    TRIANGLE_HALF_TEXTURE = 1 << 16,  /* in z2_word */
    TRIANGLE_BIAS_SHIFT = 24,
};

/* Kind 11: a quad lit per corner from four unit normals (4096 = 1.0). */
typedef struct CourseLitQuad {
    CourseQuadCorners corners;        /* 0 */
    CourseQuadCorners normals;        /* 24: packed like the corners */
    CourseItemTex tex;                /* 48 */
    uint16_t flags, levels;           /* 60, 62 */
    uint32_t edge_colour;             /* 64 */
} CourseLitQuad;
/* Kind 12. */
typedef struct CourseLitQuadTw {
    CourseLitQuad item;
    uint32_t window;                  /* 68 */
} CourseLitQuadTw;

/* Kind 13: a quad lit from one face normal. */
typedef struct CourseFaceLitQuad {
    CourseQuadCorners corners;        /* 0 */
    int16_t normal_x, normal_y;       /* 24 */
    int16_t normal_z;                 /* 28 */
    uint16_t unread_30;
    CourseItemTex tex;                /* 32 */
    uint16_t flags, levels;           /* 44, 46 */
    uint32_t edge_colour;             /* 48 */
} CourseFaceLitQuad;
/* Kind 14. */
typedef struct CourseFaceLitQuadTw {
    CourseFaceLitQuad item;
    uint32_t window;                  /* 52 */
} CourseFaceLitQuadTw;

/* ---- kinds, handlers and lists ------------------------------------------------------------------------------ */

/* The installed course's object lists that the item handlers read; null
   while no course is installed. */
extern const uint8_t *course_object_lists[5];

/* A course item handler: draws its kind of item of every listed section. */
typedef void (*course_item_handler)(const VisibleSections *list);
/* A handler's step for one record of its kind; `slot` is the entry (1 to
   count) of the record's section in the visible-section list. */
typedef void (*course_item_step)(const void *record, int32_t slot);

/* One row per kind: where its pairs and its array's offset lie (byte
   16 + 4k of a section and of the block header), its record size, whether
   its handler reloads the far colour before its items, the word left out of
   its records' identity (-1: none) and its handler. */
typedef struct CourseItemKind {
    int16_t pair_offset;
    int16_t record_bytes;
    int16_t depth_cued;
    int16_t identity_skip;
    course_item_handler handler;
} CourseItemKind;
extern const CourseItemKind course_item_kind[COURSE_ITEM_KINDS];

/* The handlers, one per item kind (0 to 14), and the night course's two
   (kinds 2 and 3). */
void draw_course_gouraud_quads(const VisibleSections *list);
void draw_course_gouraud_quads_tw(const VisibleSections *list);
void draw_course_flat_quads(const VisibleSections *list);
void draw_course_flat_quads_tw(const VisibleSections *list);
void draw_course_cued_gouraud_quads(const VisibleSections *list);
void draw_course_cued_gouraud_quads_tw(const VisibleSections *list);
void draw_course_cued_flat_quads(const VisibleSections *list);
void draw_course_cued_flat_quads_tw(const VisibleSections *list);
void draw_course_billboards(const VisibleSections *list);
void draw_course_triangles(const VisibleSections *list);
void draw_course_triangles_tw(const VisibleSections *list);
void draw_course_lit_quads(const VisibleSections *list);
void draw_course_lit_quads_tw(const VisibleSections *list);
void draw_course_face_lit_quads(const VisibleSections *list);
void draw_course_face_lit_quads_tw(const VisibleSections *list);
void draw_course_night_quads(const VisibleSections *list);
void draw_course_night_quads_tw(const VisibleSections *list);

/* Each handler's step: draws one record. */
void draw_course_gouraud_quad_item(const void *record, int32_t slot);
void draw_course_gouraud_quad_tw_item(const void *record, int32_t slot);
void draw_course_flat_quad_item(const void *record, int32_t slot);
void draw_course_flat_quad_tw_item(const void *record, int32_t slot);
void draw_course_cued_gouraud_quad_item(const void *record, int32_t slot);
void draw_course_cued_gouraud_quad_tw_item(const void *record, int32_t slot);
void draw_course_cued_flat_quad_item(const void *record, int32_t slot);
void draw_course_cued_flat_quad_tw_item(const void *record, int32_t slot);
void draw_course_billboard_item(const void *record, int32_t slot);
void draw_course_triangle_item(const void *record, int32_t slot);
void draw_course_triangle_tw_item(const void *record, int32_t slot);
void draw_course_lit_quad_item(const void *record, int32_t slot);
void draw_course_lit_quad_tw_item(const void *record, int32_t slot);
void draw_course_face_lit_quad_item(const void *record, int32_t slot);
void draw_course_face_lit_quad_tw_item(const void *record, int32_t slot);
void draw_course_night_quad_item(const void *record, int32_t slot);
void draw_course_night_quad_tw_item(const void *record, int32_t slot);

/* The null-terminated handler lists in drawing order that
   course_handler_sets point to: courses 0 to 6 share one, course 7 puts the
   four lit kinds first, course 8 has the two night handlers; each mirror
   list leaves the camera-facing kind (8) out. */
typedef struct CourseItemLists {
    course_item_handler normal[12];
    course_item_handler mirror[11];
    course_item_handler lit[16];
    course_item_handler lit_mirror[15];
    course_item_handler night[3];
} CourseItemLists;
extern const CourseItemLists course_item_lists;

/* The item loop of every handler: for each listed section the records of
   `kind` that its pair names, each handed to `step` (see the file's head).
   The installed block's ranges were checked at install. */
void course_item_loop(const VisibleSections *list, int32_t kind, course_item_step step);
/* The identity of a record of `kind`: h = 0x9E3779B97F4A7C15, then for each
   32-bit word w in order (kind 7 without its window word)
   h = (h ^ w) * 0x100000001B3. */
uint64_t course_item_identity(const void *record, int32_t kind);

/* Checks the items of a section block of `length` loaded bytes: its header,
   the section array, each kind's array offset (inside the block, on a
   4-byte boundary) and, for every section and kind, that records first ..
   first + count - 1 lie inside the block. Null when every record does, else
   the field that is damaged (valid until the next call). */
const char *validate_course_items(const void *block, size_t length);

/* ---- the state of a course pass ----------------------------------------------------------------------------- */

/* A point of a quad or of a subdivision grid: model space, then after
   projection the screen point in the first word (y << 16 | x) and the
   screen depth in z. */
typedef struct grid_point {
    int16_t x, y, z;
    uint8_t u, v;
    uint32_t colour;
} grid_point;

/* A corner normal of a lit quad. */
typedef struct CourseNormal {
    int16_t x, y;
    int32_t z;
} CourseNormal;

/* A vertex of the triangle subdivision. */
typedef struct TriVertex {
    int16_t x, y, z;                  /* model space */
    uint16_t uv;                      /* u bits 0-7, v bits 8-15 */
    uint32_t colour;                  /* GP0 command in byte 3 */
    uint32_t sxy;                     /* screen point y << 16 | x */
    int32_t sz;                       /* screen depth */
} TriVertex;
/* Slot 0 the item's corners; slot k the three edge midpoints made at
   recursion level k (P-Q, Q-R, P-R). */
typedef struct tri_scratch {
    TriVertex slot[TRI_SLOTS][3];
} tri_scratch;

/* The state of a course pass; draw_course_model fills view, cursor and
   kept_far_colour before the first handler runs, the item loop clears
   part, line_count, tag_flags and near per record while tagging, the
   handlers' steps the rest per item. */
typedef struct CourseDrawState {
    view_record_t *view;              /* the view being drawn */
    uint8_t *cursor;                  /* the packet cursor: prim_cursor during the pass */
    P_TAG *ot_entry;                  /* the entry the current polygon is linked into */
    int32_t kept_far_colour[3];       /* the GTE far colour as the pass found it */
    int32_t bias;                     /* ordering-table bias of the current item */
    int32_t proj_flags;               /* PROJ_* */
    uint32_t corner_xy[4];            /* the corners' screen points */
    uint32_t edge_colour;             /* the item's edge colour word */
    int16_t clut;
    uint16_t tpage;
    grid_point corners[4];            /* model-space corners with texture and colours */
    grid_point rows[2][GRID_ROW_POINTS]; /* the previous and the current grid row */
    CourseNormal normals[4];          /* of the current lit quad */
    int32_t tag_flags;                /* given with this item's packets to the tagging */
    int32_t line_count;               /* crack lines of the current polygon */
    int32_t near;                     /* a corner lies at depth 290 or nearer while tagging */
    uint32_t part;                    /* part number of the packet being emitted */
    int32_t sub_tag_flags;            /* tag flags of the current sub-quad of a grid */
    int32_t saved_ctrl[2][8];         /* GTE control registers 0-7 and 8-15 kept by the billboards */
    tri_scratch tri;
} CourseDrawState;

extern CourseDrawState course_draw_state;

#ifdef __cplusplus
}

#define COURSE_ITEM_LAYOUT(type, field, at) static_assert(offsetof(type, field) == (at), #type "." #field)
static_assert(sizeof(CourseQuadCorners) == 24 && sizeof(CourseItemTex) == 12, "shared item blocks");
COURSE_ITEM_LAYOUT(CourseQuadCorners, z1, 6);
COURSE_ITEM_LAYOUT(CourseQuadCorners, z2, 16);
COURSE_ITEM_LAYOUT(CourseQuadCorners, y3, 22);
static_assert(sizeof(CourseGouraudQuad) == 64 && sizeof(CourseGouraudQuadTw) == 68, "kinds 0, 1, 4, 5");
COURSE_ITEM_LAYOUT(CourseGouraudQuad, flags, 36);
COURSE_ITEM_LAYOUT(CourseGouraudQuad, far_colour, 40);
COURSE_ITEM_LAYOUT(CourseGouraudQuad, colours, 48);
static_assert(sizeof(CourseFlatQuad) == 48 && sizeof(CourseFlatQuadTw) == 52, "kinds 2, 3, 6, 7");
COURSE_ITEM_LAYOUT(CourseFlatQuad, edge_colour, 40);
COURSE_ITEM_LAYOUT(CourseFlatQuad, colour, 44);
static_assert(sizeof(CourseBillboard) == 48, "kind 8");
COURSE_ITEM_LAYOUT(CourseBillboard, origin_z, 38);
COURSE_ITEM_LAYOUT(CourseBillboard, origin_x, 40);
COURSE_ITEM_LAYOUT(CourseBillboard, colour, 44);
static_assert(sizeof(CourseTriangle) == 52 && sizeof(CourseTriangleTw) == 56, "kinds 9, 10");
COURSE_ITEM_LAYOUT(CourseTriangle, z2_word, 16);
COURSE_ITEM_LAYOUT(CourseTriangle, u2, 28);
COURSE_ITEM_LAYOUT(CourseTriangle, levels, 30);
COURSE_ITEM_LAYOUT(CourseTriangle, colours, 40);
static_assert(sizeof(CourseLitQuad) == 68 && sizeof(CourseLitQuadTw) == 72, "kinds 11, 12");
COURSE_ITEM_LAYOUT(CourseLitQuad, tex, 48);
COURSE_ITEM_LAYOUT(CourseLitQuad, edge_colour, 64);
static_assert(sizeof(CourseFaceLitQuad) == 52 && sizeof(CourseFaceLitQuadTw) == 56, "kinds 13, 14");
COURSE_ITEM_LAYOUT(CourseFaceLitQuad, normal_z, 28);
COURSE_ITEM_LAYOUT(CourseFaceLitQuad, tex, 32);
COURSE_ITEM_LAYOUT(CourseFaceLitQuad, edge_colour, 48);
static_assert(sizeof(grid_point) == 12 && sizeof(TriVertex) == 20 && sizeof(tri_scratch) == 300, "pass scratch");
#undef COURSE_ITEM_LAYOUT
#endif
