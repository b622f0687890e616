// Track objects: the scenery that comes and goes along a course, moves on
// key paths, bursts as fireworks or flies along the course. The course
// install points these words at the course's object list, its key table and
// the state array it carves behind the course data.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TRACK_OBJECT_BYTES = 48,
    TRACK_OBJECT_STATE_BYTES = 44,
    TRACK_OBJECT_KEY_BYTES = 36,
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

/* Clears the track objects' simulation state for a race start (mode 0). */
void clear_track_objects(int32_t mode);

#ifdef __cplusplus
}

static_assert(sizeof(track_object) == TRACK_OBJECT_BYTES, "track object");
static_assert(sizeof(track_object_state) == TRACK_OBJECT_STATE_BYTES, "track object state");
static_assert(sizeof(track_object_key) == TRACK_OBJECT_KEY_BYTES, "track object key");
#endif
