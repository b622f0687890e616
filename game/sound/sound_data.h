// The sound layer's tables: the constant-power pan law, the spoken phrases
// of both phrase tables and the tyre sound's gains, with the option readers
// that every level the layer hands to the library goes through.
#pragma once

#include <stdint.h>

#include "game/sound/sound.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PAN_LAW_STEPS = 128,
    PAN_LAW_SCALE = 16129,   /* 127 x 127: a level through the law at full gain */
    PHRASE_LIST_LENGTH = 3,  /* up to two programs and the end mark */
    DOPPLER_STEPS = 288,
};

/* Gain of a side at pan 0..127: left = v x gain[127 - pan] / 16129, right =
   v x gain[pan] / 16129. */
extern const int16_t pan_law_gain[PAN_LAW_STEPS];
/* One side of a level (0..127) through the pan law at pan 0..127: level x
   gain[pan] / 16129, held to full (128). */
int32_t pan_law_side(int32_t level, int32_t pan);
/* Programs of the voice bank per phrase and table, in play order, ended by
   -1; a list that starts with -1 is no phrase. */
extern const int8_t phrase_lists[2][PHRASE_COUNT][PHRASE_LIST_LENGTH];
/* Gain of the tyre sound's modes 1..3 (entry 0 unused). */
extern const int16_t tyre_mode_gain[4];
/* The engine pitch's Doppler offsets (1/128 semitone): -1126 at 0, 0 at 51
   (no change), 2315 at 287. */
extern const int16_t engine_doppler_offsets[DOPPLER_STEPS];

/* The disc music's tracks in "\\Q9.STR;1" of the European (0) and the
   Japanese (1) release, which differ only in the movies (38 and 39). */
extern const XaTrackEntry xa_track_tables[2][XA_TRACKS];
/* The CD input level of each track while it plays (the movies 127). */
extern const int16_t xa_track_levels[XA_TRACKS];
/* The beat parameters of tracks 0-23: the beat period in frames at 50 and
   60 Hz, the rate and the phase of the beat count. */
typedef struct XaBeatParams {
    int16_t period_50;
    int16_t period_60;
    int32_t rate;
    int32_t phase;
} XaBeatParams;
extern const XaBeatParams xa_beat_params[XA_BEAT_TRACKS];
/* The tracks of the music choices 1..15. */
enum { MUSIC_CHOICES = 15 };
extern const int8_t music_choice_tracks[MUSIC_CHOICES];

/* The sound options of the saved game, read at every use and held to their
   ranges whatever the card held: music and effect volume 0..16, mono 0/1. */
int32_t sound_option_music(void);
int32_t sound_option_effect(void);
int32_t sound_option_mono(void);

/* A left/right pair through the effect volume rule: the mono average when
   the mono option is set, x effect level / 128, x effect option / 16. */
void sound_effect_volume(int32_t *left, int32_t *right);
/* A pair replaced by its average when the mono option is set. */
void sound_mono_pair(int32_t *left, int32_t *right);

#ifdef __cplusplus
}
#endif
