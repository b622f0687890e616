// The records of the menus' 3D scenes that live in the common record: the
// lights and camera of the grand-prix entry screen and of the result
// screens' backdrop, and the four camera states that the backdrop's script
// steps (a moving camera, a camera path, a keyed path and a timeline).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ENTRY_LIGHT_RECORD_BYTES = 360,
    BACKDROP_LIGHT_RECORD_BYTES = 432,
    BACKDROP_MODE_STATE_BYTES = 120,
    BACKDROP_PATH_STATE_BYTES = 80,
    BACKDROP_PATH_KEYS_BYTES = 56,
    BACKDROP_TIMELINE_BYTES = 48,
    SCENE_LIGHTS = 3,
};

/* One light of a scene: its colour and its direction (4096 = 1.0). */
typedef struct SceneLight {
    uint8_t r, g, b, spare;
    int16_t x, y, z, spare_angle;
} SceneLight;

/* A row of the backdrop's script: what the step does, its parameter and
   how many frames it lasts. */
typedef struct BackdropScriptRow {
    int16_t kind;           /* 0 a moving camera, 1 a camera path, 2 a timeline, 3 a keyed path */
    int16_t parameter;
    int16_t frames;
    int16_t spare;
} BackdropScriptRow;

/* The grand-prix entry screen's lights and camera. */
typedef struct EntryLightRecord {
    SceneLight lights[SCENE_LIGHTS];
    uint8_t ambient[4];
    int32_t camera_x, camera_y, camera_z;
    int16_t pitch, yaw, roll, spare58;
    int32_t distance, height;
    int32_t view_left, view_right;  /* the screen's 3D view, either side of the centre */
    int32_t floor;                  /* the floor's height under the car, course units */
    int32_t floor_raised;           /* 1 for the cars that stand on the raised floor */
    int32_t car_base;               /* where the car's body stands above the floor */
    int32_t caller_words[2];        /* the light set and the light value of the caller */
    uint8_t work[ENTRY_LIGHT_RECORD_BYTES - 96];
} EntryLightRecord;

/* The result screens' backdrop: its lights and camera, and where its script
   stands. */
typedef struct BackdropLightRecord {
    SceneLight lights[SCENE_LIGHTS];
    uint8_t ambient[4];
    int32_t distance, height;
    const BackdropScriptRow *script;
    BackdropScriptRow row;          /* the row being run */
    int16_t script_position;        /* the row the script stands on; kept when the record is cleared */
    int16_t spare66;
    uint8_t work[BACKDROP_LIGHT_RECORD_BYTES - 68];
} BackdropLightRecord;

/* The backdrop's moving camera: a row of one of the two parameter tables,
   whose keys (x, y, z and a spare word each) the camera point travels
   between, in hundredths of a unit. */
typedef struct BackdropModeState {
    const int32_t *row;
    int32_t table;                  /* 0 the first parameter table, 1 the second */
    int32_t active;
    int32_t time;                   /* frames left */
    int32_t current[3];             /* the camera's position, units */
    int32_t start[3];
    int32_t point[3];               /* the camera's position, hundredths */
    int32_t delta[3];               /* hundredths a frame on the current leg */
    int32_t key;                    /* the key the current leg runs to */
    int32_t leg_frames;             /* frames left on the current leg */
    uint8_t work[BACKDROP_MODE_STATE_BYTES - 76];
} BackdropModeState;

/* The backdrop's image cycle: an image set and where it stands. */
typedef struct BackdropPathState {
    int32_t path;                   /* the image set */
    int32_t state;                  /* 0..2 an image of the set, 4 and 5 the pause */
    int32_t hold;                   /* frames left in the state */
    int32_t image;                  /* the image shown, 1..5; 0 none */
    uint8_t work[BACKDROP_PATH_STATE_BYTES - 16];
} BackdropPathState;

/* A keyed path of the backdrop's object: from a start point and angle to an
   end point and angle, over a time word (low byte + 12 x high byte, scaled
   by the script's duration), then drifting on when the drift flag is set. */
typedef struct BackdropPathRecord {
    int16_t x0, y0, z0, spare6;
    int32_t angle0;
    int16_t x1, y1, z1, spare18;
    int32_t angle1;
    uint16_t time;
    int16_t drift;                  /* 1: drift on past the end */
    int32_t spare28;
} BackdropPathRecord;

typedef struct BackdropPathKeys {
    const BackdropPathRecord *keys; /* a row of the path key table */
    int32_t counter;                /* frames run on the path */
    int32_t scale;                  /* 4096 = 1.0 */
    int32_t position[3];            /* the object's position */
    int32_t angle;
    int32_t drift;                  /* the angle's growth a frame once drifting */
    int32_t frames;                 /* the path's length in frames */
    uint8_t work[BACKDROP_PATH_KEYS_BYTES - 40];
} BackdropPathKeys;

/* One of the two spinning figures that the timeline drives: its frame
   counter and its depth, which scrolls by `speed` a frame until it stops. */
typedef struct BackdropFigure {
    int32_t counter;
    int32_t depth;
    int32_t speed;
} BackdropFigure;

typedef struct BackdropTimeline {
    const int32_t *timeline;        /* an entry of the timeline table */
    int32_t counter;                /* frames left on the entry */
    int32_t entry;                  /* the entry running, 0.. */
    BackdropFigure figures[2];
    uint8_t work[BACKDROP_TIMELINE_BYTES - 40];
} BackdropTimeline;

#ifdef __cplusplus
}

#include <stddef.h>

static_assert(sizeof(SceneLight) == 12, "scene light");
static_assert(sizeof(BackdropScriptRow) == 8, "backdrop script row");
static_assert(sizeof(EntryLightRecord) == ENTRY_LIGHT_RECORD_BYTES && offsetof(EntryLightRecord, camera_x) == 40 &&
                  offsetof(EntryLightRecord, distance) == 60 && offsetof(EntryLightRecord, caller_words) == 88,
              "entry-screen light record");
static_assert(sizeof(BackdropLightRecord) == BACKDROP_LIGHT_RECORD_BYTES &&
                  offsetof(BackdropLightRecord, script) == 48 && offsetof(BackdropLightRecord, row) == 56,
              "backdrop light record");
static_assert(sizeof(BackdropModeState) == BACKDROP_MODE_STATE_BYTES, "backdrop mode state");
static_assert(sizeof(BackdropPathState) == BACKDROP_PATH_STATE_BYTES, "backdrop path state");
static_assert(sizeof(BackdropPathKeys) == BACKDROP_PATH_KEYS_BYTES, "backdrop path key state");
static_assert(sizeof(BackdropPathRecord) == 32 && offsetof(BackdropPathRecord, x1) == 12 &&
                  offsetof(BackdropPathRecord, time) == 24,
              "backdrop path record");
static_assert(sizeof(BackdropTimeline) == BACKDROP_TIMELINE_BYTES, "backdrop timeline");
#endif
