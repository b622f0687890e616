// Course items (see the header).
#include "game/render3d/course_items.h"

extern "C" {
const uint8_t *course_object_lists[5];
CourseDrawState course_draw_state;

const course_item_handler course_items_normal[] = {
    draw_course_gouraud_quads,      draw_course_gouraud_quads_tw,      draw_course_flat_quads,
    draw_course_flat_quads_tw,      draw_course_cued_gouraud_quads,    draw_course_cued_gouraud_quads_tw,
    draw_course_cued_flat_quads,    draw_course_cued_flat_quads_tw,    draw_course_billboards,
    draw_course_triangles,          draw_course_triangles_tw,          nullptr,
};
const course_item_handler course_items_mirror[] = {
    draw_course_gouraud_quads,      draw_course_gouraud_quads_tw,      draw_course_flat_quads,
    draw_course_flat_quads_tw,      draw_course_cued_gouraud_quads,    draw_course_cued_gouraud_quads_tw,
    draw_course_cued_flat_quads,    draw_course_cued_flat_quads_tw,    draw_course_triangles,
    draw_course_triangles_tw,       nullptr,
};
const course_item_handler course_items_lit[] = {
    draw_course_lit_quads,          draw_course_lit_quads_tw,          draw_course_face_lit_quads,
    draw_course_face_lit_quads_tw,  draw_course_gouraud_quads,         draw_course_gouraud_quads_tw,
    draw_course_flat_quads,         draw_course_flat_quads_tw,         draw_course_cued_gouraud_quads,
    draw_course_cued_gouraud_quads_tw, draw_course_cued_flat_quads,    draw_course_cued_flat_quads_tw,
    draw_course_billboards,         draw_course_triangles,             draw_course_triangles_tw,
    nullptr,
};
const course_item_handler course_items_lit_mirror[] = {
    draw_course_lit_quads,          draw_course_lit_quads_tw,          draw_course_face_lit_quads,
    draw_course_face_lit_quads_tw,  draw_course_gouraud_quads,         draw_course_gouraud_quads_tw,
    draw_course_flat_quads,         draw_course_flat_quads_tw,         draw_course_cued_gouraud_quads,
    draw_course_cued_gouraud_quads_tw, draw_course_cued_flat_quads,    draw_course_cued_flat_quads_tw,
    draw_course_triangles,          draw_course_triangles_tw,          nullptr,
};
const course_item_handler course_items_night[] = {draw_course_night_quads, draw_course_night_quads_tw, nullptr};
}
