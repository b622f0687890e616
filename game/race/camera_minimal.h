// Stand-in for the race camera until its own module exists: only the words
// the course's visibility reads, which car the camera rides on and which of
// the seven views (full screen, rear-view mirror, split halves, the
// double-height screen) is being drawn, the car a view rides on, and the
// camera matrix and view selection that the menus' backdrop calls (which
// do nothing but note the view), and the headlight's rotation from an angle
// triple; it also keeps the last follow point it was given and the mirror's
// offset, and the menus' fixed camera does nothing.
// The race camera's own module replaces this one.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VIEW_FULL_SCREEN = 0,
    VIEW_MIRROR = 1,
};

/* 1 while the chase or in-car camera follows a car (car 0 in views 0 and 1,
   car 1 in the others), 0 for the other cameras. */
extern int32_t camera_on_car;
/* The view being drawn, 0..6. */
extern int32_t current_view;

/* A point the camera looks at from a distance (the start sequence's and the
   menus' follow-point record). */
typedef struct FollowPoint {
    int32_t x, y, z, spare12;
    int16_t pitch, yaw, roll, spare22;
    int32_t spare24;
    int16_t distance, spare30;
    int32_t screen_distance;
} FollowPoint;

/* The rear-view mirror's offset. */
extern int32_t mirror_offset;
/* The last point camera_follow_point was given. */
extern FollowPoint camera_follow_record;

/* Places the camera on a follow point. */
void camera_follow_point(const FollowPoint *point);
/* The menus' fixed camera of row 0 or 1. */
void setup_course_camera(int32_t row);

/* The car the current view's camera rides on: 0 in the full-screen view and
   the mirror, 1 in the others. */
int32_t view_camera_car(void);
/* The camera matrix of the view's angles; the stand-in builds none. */
void camera_update_matrix(void);
/* Selects view 0..6; the stand-in only notes the view. */
void setup_viewport(int32_t view);
/* The headlight matrix's rotation Rz(third) x Rx(first) x Ry(second) of an
   angle triple (three i32). */
void camera_rotation_from_angles(const int32_t *angles);

#ifdef __cplusplus
}
#endif
