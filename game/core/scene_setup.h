// Set-ups of the 3D scenes that stand behind the menus and result screens
// (lights, camera values and the first state of the backdrop's script), of
// the opening's scene and of the attract race's free camera, the title's
// logo-sequence reset, and the colour conversion these screens use.
#pragma once

#include <stdint.h>

#include "game/core/scene_records.h"
#include "game/race/car_record.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    BACKDROP_SCRIPT_ROWS = 8,       /* the script's steps; an end row follows them */
    BACKDROP_SCRIPT_TABLE_ROWS = BACKDROP_SCRIPT_ROWS + 1,
    OPENING_RECORD_BYTES = 192,
    OPENING_KEYS = 10,
    OPENING_CHANNELS = 7,
    OPENING_BARS = 4,
    OPENING_OBJECTS = 8,
    PARTICLE_SYSTEM_BYTES = 812,
    BACKDROP_MODE_TIME = 720,       /* frames a moving-camera row runs */
};

/* The opening's record, carved at the work cursor by init_intro_scene. */
typedef struct OpeningRecord {
    MATRIX light_matrix;            /* the scene's three light directions, row by row */
    uint32_t colour_words[4];       /* ambient, then the three lights' colours */
    int32_t light_bias;
    int32_t spare52;
    const int16_t *cue;             /* the next cue of the rate's cue table */
    int16_t scene_frame, show_frame;
    int16_t channels[OPENING_CHANNELS];
    int16_t bar_levels[OPENING_BARS];
    int16_t bar_fractions[OPENING_BARS];
    int16_t light_levels[OPENING_CHANNELS];
    int16_t channel_steps[OPENING_CHANNELS];
    int16_t bar_steps[3];
    int16_t light_steps[OPENING_CHANNELS];
    int16_t fade_step, fade_level;
    int16_t logo_zoom;
    int16_t camera_key, camera_travel;
    uint16_t turn_flags, turning, title_parts;
    int16_t turn_angles[OPENING_OBJECTS];
    uint8_t spare[OPENING_RECORD_BYTES - 178];
} OpeningRecord;

/* The attract race's free camera: an offset from the car (x 4 when used),
   angles added to the car's, and the projection distance. */
typedef struct EyeOffset {
    int16_t x, y, z, spare6;
    int16_t pitch, yaw, roll, spare14;
    int32_t screen_distance;
} EyeOffset;

/* The particle record that replays keep: a 44-byte head and 24 particles of
   32 bytes, as 32-bit words. */
typedef struct ParticleSystemRecord {
    int32_t words[PARTICLE_SYSTEM_BYTES / 4];
} ParticleSystemRecord;

extern ParticleSystemRecord ParticleSystem;
/* The opening's record (null until the opening sets its scene up) and its
   ten camera positions. */
extern OpeningRecord *opening_record;
extern const int32_t opening_keys[OPENING_KEYS][3];
/* The result backdrop's script rows, closed by a row of a negative kind. */
extern const BackdropScriptRow backdrop_script[BACKDROP_SCRIPT_TABLE_ROWS];
/* The entry screen's floor height in world units (4 x the floor word). */
extern int32_t entry_floor_world;

/* The grand-prix entry screen: its lights, camera and the floor under the
   player's car; a and b are the caller's light set and light value. */
void init_bg_lights(int32_t a, int32_t b);
/* The result screens' backdrop: its lights, camera and the script row it
   stands on, whose camera state is started. */
void init_panorama(void);
/* The backdrop's camera states: a moving camera of row n (0..3 the first
   parameter table, 4..7 the second), a camera path n, a keyed path of row n
   of the path key table, timeline n. A row outside its table changes
   nothing (with a warning). */
void init_mode_params(int32_t n);
void init_path_state(int32_t n);
void init_path_table(int32_t n);
void init_timeline(int32_t n);
/* The opening's scene: its record at the work cursor, the view, its lights
   and the cloth flag. */
void init_intro_scene(void);
/* The attract race's free camera placed on the car by the offset record. */
void init_eye_matrix(const car_record *car, const EyeOffset *offset);
/* Restarts the title's logo sequence with the sky's swing direction `mode`:
   the screen, the particles, the music sequence and the menus' sound banks. */
void init_fade_logo(int32_t mode);
/* Hue in degrees (negative values wrap), saturation and value 0..4096
   (clamped) to bytes r, g, b. */
void hsv_to_rgb(const int32_t hsv[3], uint8_t rgb[3]);

#ifdef __cplusplus
}

#include <stddef.h>

static_assert(sizeof(OpeningRecord) == OPENING_RECORD_BYTES && offsetof(OpeningRecord, cue) == 56 &&
                  offsetof(OpeningRecord, turn_angles) == 162,
              "opening record");
static_assert(sizeof(EyeOffset) == 20, "free camera offset record");
static_assert(sizeof(ParticleSystemRecord) == PARTICLE_SYSTEM_BYTES, "particle record");
#endif
