// Track objects: the scenery that comes and goes along a course, moves on
// key paths, bursts as fireworks or flies along the course. The course
// install points these words at the course's object list, its key table and
// the state array it carves behind the course data; once per race view and
// frame the update switches the objects on and off and moves the active ones.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TRACK_OBJECT_BYTES = 48,
    TRACK_OBJECT_STATE_BYTES = 44,
    TRACK_OBJECT_KEY_BYTES = 36,
    TRACK_OBJECT_STAMPS = 30,       /* ObjSimLastActiveFrame's entries (its replay block is 120 bytes) */
    TRACK_OBJECT_DRAW_STAMPS = 32,  /* TrackObjVisibleFrame's entries (its replay block is 128 bytes) */
    LIGHT_TRAIL_POINTS = 60,        /* three strips of 20; the long trail takes the first 40 */
    LIGHT_TRAIL_STRIPS = 3,
    TRACK_OBJECT_ALL_KINDS = 63,    /* a game-kind mask that always passes */
};

/* The active word of a state. */
enum {
    TRACK_OBJECT_OFF = 0,
    TRACK_OBJECT_ON = 1,
    TRACK_OBJECT_FINISHED = -1,     /* stays off until the next clear */
};

/* Effect kinds (descriptor word 2) that the simulation treats itself. */
enum {
    TRACK_EFFECT_RACE_MODEL = 10,   /* a model chosen per race (the variant) */
    TRACK_EFFECT_FLYER = 13,        /* the course flyer */
};

/* An object's descriptor, loaded with the course (12 signed words). */
typedef struct track_object {
    int32_t model;          /* model, block or emitter number; a burst's rarity; a lap rule's group */
    int32_t kind;
    int32_t effect_kind;
    int32_t attached_effect;
    int32_t range_mode;     /* above 0: active only while the camera is inside the range */
    int32_t appear_mode;    /* above 0: switched on when the camera reaches the range's first segment */
    int32_t lap_filter;
    int32_t range_first;    /* first and last segment of the range */
    int32_t range_last;
    int32_t first_key;
    int32_t key_count;
    int32_t game_kind_mask;
} track_object;

/* An object's state (11 signed words), saved by replays. */
typedef struct track_object_state {
    int32_t counter;
    int32_t level;
    int32_t variant;
    int32_t x, y, z;
    int16_t pitch, yaw, roll, spare_angle;
    int32_t spare;
    int32_t active;
    int32_t current_key;
} track_object_state;

/* A key of an object's key path (9 signed words). */
typedef struct track_object_key {
    int32_t time;           /* in steps of 6 frames */
    int32_t linear_share;   /* percent of the move that kinds 4 and 5 take linearly */
    int32_t code;           /* ones digit the interpolation kind, tens digit the level phase */
    int32_t x, y, z;
    int16_t pitch, yaw, roll, spare_angle;
    int32_t spare;
} track_object_key;

extern uint32_t track_object_count;
extern const track_object *track_objects;
extern track_object_state *track_object_states;   /* null when no course is loaded */
extern const uint8_t *track_object_keys;          /* the list's key table (36-byte keys) */
extern int32_t track_object_key_count;            /* whole keys between the table and the next part */

/* A point of the light trails: position / 8 (world units). */
typedef struct LightTrailPoint {
    int32_t x, y, z, unused;
} LightTrailPoint;

/* The course flyer: its three ring segments (it flies against the segment
   order), its phase between the first two, its speed (33..44 in flight) and
   the yaw of its last frame. */
typedef struct TrackFlyer {
    int32_t segments[3];
    int32_t phase;          /* 0..127 */
    int32_t speed;
    int32_t last_yaw;
} TrackFlyer;

/* Per object the ModeFrame of its last counted keyed step (objects 0..29). */
extern int32_t ObjSimLastActiveFrame[TRACK_OBJECT_STAMPS];
/* Per object the ModeFrame of the last frame whose once-a-frame drawing work
   ran (objects 0..31). */
extern int32_t TrackObjVisibleFrame[TRACK_OBJECT_DRAW_STAMPS];
extern LightTrailPoint light_trail_points[LIGHT_TRAIL_POINTS];
extern TrackFlyer track_flyer;
/* The segment under the camera at the last activation. */
extern int32_t track_object_camera_segment;

/* Switches the objects on and off for the view's camera, then advances the
   active ones in list order. Once per race view and frame. */
void track_objects_update(int32_t view);
/* Switches the objects on and off: the lap filter, the game-kind mask, the
   range or the appear mode, and the lap rules of the group objects. */
void track_objects_activate(int32_t view);
/* Clears counter, level, current key and the active word of every object,
   and the variant too, except in mode 1 (the replay's start) for the
   per-race models of kind 0, which keep the model their race chose. */
void clear_track_objects(int32_t mode);

#ifdef __cplusplus
}

static_assert(sizeof(track_object) == TRACK_OBJECT_BYTES, "track object");
static_assert(sizeof(track_object_state) == TRACK_OBJECT_STATE_BYTES, "track object state");
static_assert(sizeof(track_object_key) == TRACK_OBJECT_KEY_BYTES, "track object key");
static_assert(sizeof(LightTrailPoint) == 16 && sizeof light_trail_points == 960, "light trail points");
static_assert(sizeof ObjSimLastActiveFrame == 120, "keyed-step stamps");
static_assert(sizeof TrackObjVisibleFrame == 128, "drawing stamps");
#endif
