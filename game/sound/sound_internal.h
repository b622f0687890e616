// The sound layer's steps that its own files call one another: the per-frame
// steps of the looping sounds and the phrase player, closing a bank slot, and
// the start states.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Per-frame steps, in the order the frame runs them. */
void sound_pitch_loop_frame(void);   /* tyre slots */
void sound_loop_frame(void);         /* looping effects */
void sound_stereo_loop_frame(void);
void sound_voice_step(void);         /* phrase player */
void sound_scene_frame(void);

/* Closes the bank in slot 0..7, if any, and marks the slot empty. */
void sound_close_bank(int32_t slot);

/* Tyre slots, looping effects (for one or two players), stereo loop, phrase
   queue and scene sound to their start states. */
void sound_loops_start_state(int32_t two_player);
/* The phrase queue idle with every entry -1 (its table selector kept). */
void sound_phrases_start_state(void);

#ifdef __cplusplus
}
#endif
