// The race introduction's keyed camera: tables of sixteen keys in the course
// scene file that the camera passes through, one key time every six frames
// (five at 50 Hz).
#pragma once

#include <stdint.h>

#include "game/race/camera.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    INTRO_KEYS = 16,
    INTRO_KEY_BYTES = 40,
    INTRO_TABLE_BYTES = INTRO_KEYS * INTRO_KEY_BYTES,
};

/* One key: position, angles (halfword 11 copied), the flag that makes the
   key's own position count, the camera's distance and screen distance, and
   the key's time in ticks. */
typedef struct IntroKey {
    int32_t x, y, z, unused;
    int16_t pitch, yaw, roll, copied;
    int32_t own_position;
    int32_t distance;
    int32_t screen_distance;
    int32_t time;
} IntroKey;

/* The key used last (-1 before the first call). */
extern int32_t intro_key_used;

/* Places the camera record for frame t from key table n of the course's
   introduction tables; 1 when the introduction is over (t past the last
   key), else 0. */
int32_t race_intro_camera(FollowPoint *camera, int32_t t, int32_t n);

#ifdef __cplusplus
}
static_assert(sizeof(IntroKey) == INTRO_KEY_BYTES, "intro key");
#endif
