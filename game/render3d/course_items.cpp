// Course items: the kinds, the handler lists and the pass state (see the
// header). The handlers and their loop are in course_item_loop.cpp.
#include "game/render3d/course_items.h"

extern "C" {
// Defines the data that ties item kinds to their handlers: a table indexed by kind, the ordered
// handler lists, and the one state object a pass works in. The handlers pass their kind as a
// literal number, so the table's rows must stay in kind order. A row's record size is both the
// loop's stride and the unit of the block check, so it has to change together with the record's
// struct.
const uint8_t *course_object_lists[5];
// A single zero-initialised object shared by all handlers, so only one course pass can be under
// way at a time, and values left by one item stay until something overwrites them.
CourseDrawState course_draw_state;

// kind: pair offset, record bytes, depth-cued, word left out of the identity, handler
const CourseItemKind course_item_kind[COURSE_ITEM_KINDS] = {
    {16, 64, 0, -1, draw_course_gouraud_quads},
    {20, 68, 0, -1, draw_course_gouraud_quads_tw},
    {24, 48, 0, -1, draw_course_flat_quads},
    {28, 52, 0, -1, draw_course_flat_quads_tw},
    {32, 64, 1, -1, draw_course_cued_gouraud_quads},
    {36, 68, 1, -1, draw_course_cued_gouraud_quads_tw},
    {40, 48, 1, -1, draw_course_cued_flat_quads},
    {44, 52, 1, 48, draw_course_cued_flat_quads_tw},   // its texture window word
    {48, 48, 0, -1, draw_course_billboards},
    {52, 52, 1, -1, draw_course_triangles},
    {56, 56, 1, -1, draw_course_triangles_tw},
    {60, 68, 0, -1, draw_course_lit_quads},
    {64, 72, 0, -1, draw_course_lit_quads_tw},
    {68, 52, 0, -1, draw_course_face_lit_quads},
    {72, 56, 0, -1, draw_course_face_lit_quads_tw},
};

// Filled by position, so the order of the five lists must match the struct's members. Each array
// is exactly as long as its handlers plus the closing null: normal has 11 + 1 = 12 entries, lit 15
// + 1 = 16. Adding a handler therefore means enlarging the array in the header too, and the null
// has to stay last because it marks the end of the list.
const CourseItemLists course_item_lists = {
    // normal
    {
        draw_course_gouraud_quads,      draw_course_gouraud_quads_tw,      draw_course_flat_quads,
        draw_course_flat_quads_tw,      draw_course_cued_gouraud_quads,    draw_course_cued_gouraud_quads_tw,
        draw_course_cued_flat_quads,    draw_course_cued_flat_quads_tw,    draw_course_billboards,
        draw_course_triangles,          draw_course_triangles_tw,          nullptr,
    },
    // mirror
    {
        draw_course_gouraud_quads,      draw_course_gouraud_quads_tw,      draw_course_flat_quads,
        draw_course_flat_quads_tw,      draw_course_cued_gouraud_quads,    draw_course_cued_gouraud_quads_tw,
        draw_course_cued_flat_quads,    draw_course_cued_flat_quads_tw,    draw_course_triangles,
        draw_course_triangles_tw,       nullptr,
    },
    // lit
    {
        draw_course_lit_quads,          draw_course_lit_quads_tw,          draw_course_face_lit_quads,
        draw_course_face_lit_quads_tw,  draw_course_gouraud_quads,         draw_course_gouraud_quads_tw,
        draw_course_flat_quads,         draw_course_flat_quads_tw,         draw_course_cued_gouraud_quads,
        draw_course_cued_gouraud_quads_tw, draw_course_cued_flat_quads,    draw_course_cued_flat_quads_tw,
        draw_course_billboards,         draw_course_triangles,             draw_course_triangles_tw,
        nullptr,
    },
    // lit mirror
    {
        draw_course_lit_quads,          draw_course_lit_quads_tw,          draw_course_face_lit_quads,
        draw_course_face_lit_quads_tw,  draw_course_gouraud_quads,         draw_course_gouraud_quads_tw,
        draw_course_flat_quads,         draw_course_flat_quads_tw,         draw_course_cued_gouraud_quads,
        draw_course_cued_gouraud_quads_tw, draw_course_cued_flat_quads,    draw_course_cued_flat_quads_tw,
        draw_course_triangles,          draw_course_triangles_tw,          nullptr,
    },
    // night
    {draw_course_night_quads, draw_course_night_quads_tw, nullptr},
};
}
