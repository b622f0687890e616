// The race camera and the views: where the camera of the view record stands
// (behind or inside a car, circling a car at the start, at the course's
// camera spots in replays and the attract race, at a point with an offset,
// at the menus' fixed places), the camera matrix and its companions built
// from the view's angles, and the seven views with their projection, screen
// rectangle, drawing area and ordering table.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The views of setup_viewport. */
enum {
    VIEW_FULL_SCREEN = 0,
    VIEW_MIRROR = 1,        /* the rear-view mirror */
    VIEW_UPPER_HALF = 2,
    VIEW_LOWER_HALF = 3,
    VIEW_LEFT_HALF = 4,
    VIEW_RIGHT_HALF = 5,
    VIEW_TALL = 6,          /* the whole 512- or 480-line screen */
    VIEW_COUNT = 7,
};

enum {
    CAR_FLAG_IN_CAR_VIEW = 0x0100,  /* of the car's flags word: the camera rides inside the car */
    MENU_CAMERA_ROWS = 2,
};

/* A point the camera looks at from a distance (the start sequence's and the
   menus' follow-point record). */
typedef struct FollowPoint {
    int32_t x, y, z, spare12;
    int16_t pitch, yaw, roll, spare22;
    int32_t spare24;
    int16_t distance, spare30;
    int32_t screen_distance;
} FollowPoint;

/* The replay and attract-race director: the spot it stands at, the frames
   since it last cut (and the cut flag of that frame), the point it aims at
   and the travelling camera's last distance. */
typedef struct CameraDirector {
    int32_t spot;
    int32_t frames;
    int32_t cut;
    int32_t target_x, target_y, target_z;
    int32_t distance;
} CameraDirector;

/* 1 while the chase or in-car camera follows a car, 0 for the other
   cameras (the course backdrop and the course's visibility read it). */
extern int32_t camera_on_car;
/* The view being drawn, 0..6. */
extern int32_t current_view;
extern CameraDirector camera_director_state;

/* Companions of the camera matrix that camera_update_matrix builds: the
   rotation without yaw (roll times pitch), yaw alone, and the rear-view
   camera (turned half a turn, tilted by twice car 0's sway pitch, its first
   row negated). */
extern MATRIX camera_tilt;
extern MATRIX camera_yaw_matrix;
extern MATRIX mirror_camera_matrix;

/* Builds the camera matrix and its companions from the view's angles, loads
   it into the geometry coprocessor and reports the view's camera to the
   in-between frames. Call after every change of the camera. */
void camera_update_matrix(void);
/* camera_update_matrix with the matrix's second row doubled, for the
   double-height pictures. */
void camera_update_matrix_tall(void);
/* The headlight matrix's rotation Rz(third) x Rx(first) x Ry(second) of an
   angle triple. */
void camera_rotation_from_angles(const int32_t angles[3]);

/* The camera looks at the point from its distance; the matrix is rebuilt. */
void camera_follow_point(const FollowPoint *point);
/* The view takes the angles (pitch negated); out = the offset of `distance`
   behind along pitch and yaw. */
void camera_offset(const int32_t angles[3], int32_t distance, VECTOR *out);
/* out = the car's quarter position + the offset turned by the car's drawn
   angles. */
void car_relative_point(const car_record *car, const VECTOR *offset, VECTOR *out);

/* The chase camera, or the in-car camera while the car's flags word has
   CAR_FLAG_IN_CAR_VIEW. */
void camera_follow(const car_record *car);
/* Step `step` of the start sequence's circle round the car. */
void camera_start_orbit(car_record *car, int32_t step);
/* The replay and attract-race camera on the course's camera spots; mode 0
   and 1 use that kind at the first spot, 2 and above each spot's own. */
void camera_director(int32_t mode, const car_record *car);
/* 1 when the director may cut to another spot now. */
int32_t camera_director_may_cut(void);

/* The menus' fixed camera of row 0 or 1; L1 and R1 on pad 0 turn the shown
   car. */
void setup_course_camera(int32_t row);
/* Selects view 0..6 for the frame half being built: projection, viewport,
   mirror flag, ordering table and drawing area. Other views change nothing. */
void setup_viewport(int32_t view);

/* The view window of a car screen's car (player 0 or 1's car record) by
   the split mode: the whole car view while one car is shown, the player's
   half on the versus screens. */
void set_car_view_window(const car_record *car);

/* The car the current view's camera rides on: 1 in the second player's
   views (lower and right halves), else 0. */
int32_t view_camera_car(void);

#ifdef __cplusplus
}

static_assert(sizeof(FollowPoint) == 36, "follow-point record");
#endif
