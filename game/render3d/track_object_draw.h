// Drawing of the track objects: once per race view and frame, after the
// course and before the backdrop, each active object's model, its attached
// light effect and its sounds; the rear-view mirror pass (mode 2) draws
// only the objects of kinds 10 to 19.
#pragma once

#include <stdint.h>

#include "game/core/implementer_data.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    OBJ_ANIM_SETS = 12,
    OBJ_ANIM_FRAMES_MAX = 12,
    OBJ_LIGHT_COURSES = 8,
    TRACK_OBJECT_TAG = 0x5000000,        /* object_tag class of the track objects */
    FIREWORK_ENTRY = 576,                /* the fireworks' chains and draw-mode word */
    FIREWORK_SOUND = 39,
    ONE_SHOT_SOUND = 38,
    ENGINE_LOOP_PROGRAM = 5,
    OBJECT_LOOP_PROGRAM = 6,
    OBJECT_LOOP_PITCH = 7680,
};

/* The animated model sets: frame counts and, per frame, the model offset
   added to the object's model word. */
extern const uint8_t obj_anim_frames[OBJ_ANIM_SETS];
extern const uint8_t obj_anim_models[OBJ_ANIM_SETS][OBJ_ANIM_FRAMES_MAX];
/* Courses 0-7: the three light colours of lit objects (r, g, b, pad; as the
   colour matrix takes them, 4096 full). */
extern const int16_t obj_light_colours[OBJ_LIGHT_COURSES][3][4];

/* The sound zones the ambience objects read, per course (by default the
   game's own table, course_sound_zones). */
extern const SoundZoneList *track_sound_zones;

/* Mode 0 for a race view, 2 for the rear-view mirror pass. */
void draw_track_objects(int32_t mode);
/* out = the view's camera matrix x Rz(-roll) x Rx(-pitch) x Ry(-yaw) of
   the angles (pitch, yaw, roll); in mode 2 the camera's third row is negated
   and the yaw taken as -2048 - yaw (the rear view). */
void object_view_matrix(int32_t index, const int16_t *angles, MATRIX *out, int32_t mode);
/* Loads the GTE translation of object `index` (its position from the
   camera, turned by the camera, x 4; x negated in mode 2), also written into
   matrix, and matrix's rotation. */
void place_track_object(int32_t index, MATRIX *matrix, int32_t mode);

#ifdef __cplusplus
}
#endif
