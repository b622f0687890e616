// Stand-ins for the track objects' special drawers until they exist: each
// draws nothing and notes its call here, so that the drawing of the track
// objects can be followed. The drawers' own code replaces this module.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TRACK_EFFECT_LOG_ENTRIES = 64,
};

typedef enum TrackEffectRoutine {
    TRACK_EFFECT_LIGHT_POINTS = 1,
    TRACK_EFFECT_BILLBOARD,
    TRACK_EFFECT_ANIMATED,
    TRACK_EFFECT_SPRITE,
    TRACK_EFFECT_FIREWORK,
    TRACK_EFFECT_CONE,
    TRACK_EFFECT_SHORT_RIBBON,
    TRACK_EFFECT_LONG_RIBBON,
    TRACK_EFFECT_BEAM,
} TrackEffectRoutine;

/* One noted call: the routine and its first three number arguments (an
   attached effect: index, mode, brightness). */
typedef struct TrackEffectCall {
    int32_t routine;
    int32_t args[3];
} TrackEffectCall;

/* The calls since the last clear (at most 64 kept; the count goes on). */
extern TrackEffectCall track_effect_log[TRACK_EFFECT_LOG_ENTRIES];
extern int32_t track_effect_log_count;
void track_effect_log_clear(void);

#ifdef __cplusplus
}
#endif
