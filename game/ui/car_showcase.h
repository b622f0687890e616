// The car showcase and the car option choice: when the player has been given
// a new car during a grand prix, a scripted camera flies round the car on
// its stand while banners, text lines and logos come and go (job 1.33);
// then the car is shown with its table of car data and the player picks
// one of its two options (job 1.34).
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"
#include "game/render3d/menu_objects.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SHOWCASE_KEY_BYTES = 44,
    SHOWCASE_SCRIPT_KEYS = 24,
    SHOWCASE_SCRIPTS = 3,
    SHOWCASE_FINAL_TIME = 80,      /* a key time of 80 or more marks the final key */
    SHOWCASE_TIMELINE_ELEMENTS = 5,
    SHOWCASE_FADE = 32,
};

/* The showcase's state. `stand` is the record the stand is drawn from
   (showcase_record of the menu objects points at it while the showcase
   runs): the pose puts the lifts into its parts' heights, the spin into the
   turntable's angle and the pose word c into its frame selector, and sets
   the car's height on the stand. */
typedef struct ShowcaseState {
    const uint8_t *scripts;        /* the camera path scripts, block 3 of the entry data */
    int32_t script_bytes;
    int32_t base_height;           /* H */
    int32_t stand_height;          /* h */
    int32_t stand_top, second_height;
    int32_t part_lifts[2];         /* d and e */
    int32_t pose_words[4];         /* c, d / 4 - h, e / 4 and the sum of the last two */
    int32_t spin;
    int16_t yaw[2];                /* +yaw, -yaw */
    int32_t timeline_frame;
    int32_t path_count;
    int32_t key;
    int32_t kind;                  /* selects the title words */
    ShowcaseRecord stand;
} ShowcaseState;

extern ShowcaseState showcase_state;

/* The timeline's windows {first, last frame} at 60 and 50 Hz. */
extern const int16_t showcase_timeline_windows[2][SHOWCASE_TIMELINE_ELEMENTS][2];

/* A new showcase: the state cleared, no key entered yet, the kind by the
   level pair, the car's base height from its dimensions, the stand under
   the car and lit by the car's showcase lights. */
void showcase_reset(void);
/* The script of the level pair of SelectionState (levels above 7 take script
   2, below 0 script 0); null when it does not lie inside the loaded block. */
const uint8_t *showcase_script(void);
/* One frame of the showcase; 1 when it may end. */
int32_t showcase_step(const uint8_t *script);
/* The camera on the path at `count`; the current key goes to *key. 1 past
   the last key (or with no script): the follow camera is set. */
int32_t showcase_path(car_record *car, int32_t count, const uint8_t *script, int32_t *key);
/* The car's yaw and the stand's pose at `count`. */
void showcase_pose(int32_t count);
/* The banners, text lines and logos of the current timeline frame. */
void showcase_timeline(void);
void showcase_banner(int32_t t, int32_t end);
void showcase_texts(int32_t t, int32_t end);

#ifdef __cplusplus
}
#endif
