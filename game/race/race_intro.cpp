// The race introduction's keyed camera (see the header).
#include "game/race/race_intro.h"

#include <string.h>

#include "game/core/car_package.h"
#include "game/core/common_record.h"
#include "game/core/game_words.h"
#include "game/core/hud_setup.h"
#include "game/game_globals.h"
#include "game/render3d/menu_objects.h"
#include "nubo/nubo_log.h"

extern "C" {
// Moves the camera along one table of keys by linear interpolation between the two keys around the
// current frame. Keys are copied out of the raw course bytes, the blended record replaces the
// caller's, and camera_follow_point then runs on it. intro_key_used persists between calls, so the
// car animations restart only when the later key's index changes.
int32_t intro_key_used = -1;
}

namespace {

constexpr int32_t kIntroTables = 4; // the tables before scene part 3 + 2,560

IntroKey Key(const uint8_t *table, int32_t i) {
    IntroKey k;
    memcpy(&k, table + (int64_t)INTRO_KEY_BYTES * i, sizeof k);
    return k;
}

// The 64-bit product keeps long distances from overflowing; den must not be zero.
int32_t Between(int64_t a, int64_t b, int64_t num, int64_t den) { return (int32_t)(a + (b - a) * num / den); }

} // namespace

extern "C" int32_t race_intro_camera(FollowPoint *camera, int32_t t, int32_t n) {
    const uint8_t *tables = common_record.intro_keys;
    // A missing table returns the same 1 as a finished introduction.
    if (!tables || n < 0 || n >= kIntroTables) {
        NUBO_LOGW("the course has no introduction key table %d", (int)n);
        return 1;
    }
    const uint8_t *table = tables + (int64_t)INTRO_TABLE_BYTES * n;
    const int64_t k = video_60hz ? 6 : 5;
    // Starting at 1 keeps key f - 1 valid. At 60 Hz a key time of 10 is frame 60: frame 60 still
    // ends there, frame 61 moves on.
    int32_t f = 1;
    while (f < INTRO_KEYS && Key(table, f).time * k < t) ++f;
    if (f == INTRO_KEYS) return 1;
    if (f != intro_key_used) {
        reset_car_anims();
        intro_key_used = f;
    }
    const IntroKey p = Key(table, f - 1), q = Key(table, f);
    // A key without its own position uses the camera's position at entry.
    const int32_t px = p.own_position ? p.x : camera->x, py = p.own_position ? p.y : camera->y,
                  pz = p.own_position ? p.z : camera->z;
    const int32_t qx = q.own_position ? q.x : camera->x, qy = q.own_position ? q.y : camera->y,
                  qz = q.own_position ? q.z : camera->z;
    const int64_t u = ((int64_t)q.time - p.time) * k;
    FollowPoint c = *camera;
    if (u > 0) {
        // Key times 10 and 20 at 60 Hz give u = 60; frame 75 gives d = 15, a quarter of the way.
        const int64_t d = t - (int64_t)p.time * k;
        c.x = Between(px, qx, d, u);
        c.y = Between(py, qy, d, u);
        c.z = Between(pz, qz, d, u);
        // Angles blend as plain numbers, with no shortest-way wrap.
        c.pitch = (int16_t)Between(p.pitch, q.pitch, d, u);
        c.yaw = (int16_t)Between(p.yaw, q.yaw, d, u);
        c.roll = (int16_t)Between(p.roll, q.roll, d, u);
        c.distance = (int16_t)Between(p.distance, q.distance, d, u);
        c.screen_distance = Between(p.screen_distance, q.screen_distance, d, u);
    } else {
        c.x = qx, c.y = qy, c.z = qz;
        c.pitch = q.pitch, c.yaw = q.yaw, c.roll = q.roll;
        c.distance = (int16_t)q.distance;
        c.screen_distance = q.screen_distance;
    }
    c.spare22 = q.copied;
    *camera = c;
    camera_follow_point(camera);
    if (GameModeType == 1) {
        set_depth_object_ots();
        render_depth_object();
    }
    return 0;
}
