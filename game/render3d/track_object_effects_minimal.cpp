// Stand-ins for the track objects' special drawers (see the header): they
// draw nothing and note their calls. Delete this file when the light
// points, sprite blocks, firework bursts and attached light effects are
// built.
#include "game/render3d/track_object_effects_minimal.h"

#include "game/render3d/track_object_effects.h"

extern "C" {

TrackEffectCall track_effect_log[TRACK_EFFECT_LOG_ENTRIES];
int32_t track_effect_log_count;

void track_effect_log_clear(void) { track_effect_log_count = 0; }

static void Note(int32_t routine, int32_t a, int32_t b, int32_t c) {
    if (track_effect_log_count >= 0 && track_effect_log_count < TRACK_EFFECT_LOG_ENTRIES)
        track_effect_log[track_effect_log_count] = {routine, {a, b, c}};
    if (track_effect_log_count < INT32_MAX) track_effect_log_count++;
}

void draw_light_points(int32_t light_block, int32_t flare_block) {
    Note(TRACK_EFFECT_LIGHT_POINTS, light_block, flare_block, 0);
}
void draw_billboard_block(int32_t block) { Note(TRACK_EFFECT_BILLBOARD, block, 0, 0); }
void draw_animated_block(int32_t block) { Note(TRACK_EFFECT_ANIMATED, block, 0, 0); }
void draw_sprite_block(int32_t block, int32_t animate) { Note(TRACK_EFFECT_SPRITE, block, animate, 0); }
void draw_firework(view_record_t *, int32_t row, int32_t advance) { Note(TRACK_EFFECT_FIREWORK, row, advance, 0); }

void draw_light_cone(int32_t index, const track_object *, track_object_state *, int32_t mode, int32_t brightness) {
    Note(TRACK_EFFECT_CONE, index, mode, brightness);
}
void draw_short_ribbon(int32_t index, const track_object *, track_object_state *, int32_t mode, int32_t brightness) {
    Note(TRACK_EFFECT_SHORT_RIBBON, index, mode, brightness);
}
void draw_long_ribbon(int32_t index, const track_object *, track_object_state *, int32_t mode, int32_t brightness) {
    Note(TRACK_EFFECT_LONG_RIBBON, index, mode, brightness);
}
void draw_light_beam(int32_t index, const track_object *, track_object_state *, int32_t mode, int32_t brightness) {
    Note(TRACK_EFFECT_BEAM, index, mode, brightness);
}

} // extern "C"
