// The game's side of the 60 Hz in-between frames: the words its drawing
// code sets while it draws (which object, which instance), the scene epoch
// that stops primitives pairing across a change of screen, the tagging calls,
// and the two interpolation steps of the frame loop.
#pragma once

#include <stdint.h>

#include "game/core/frame_loop.h"
#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Class and index of the object being drawn (0x1000000 course items,
   0x2000000 course backdrop, 0x3000000 | index << 8 a car, 0x5000000 | index
   a track object); 0 leaves primitives untagged. */
extern uint32_t object_tag;
/* Identity of the model being drawn: the address of its source item, or a
   hash of a course item's record. */
extern uint64_t object_identity;
/* Mixed into every tag: the address of the repeated item being drawn (the
   light points set it per point), else 0. */
extern uint64_t interp_seed;
/* Raised on every frame whose (job_mode, job_state) differs from the
   previous frame's. */
extern uint32_t interp_epoch;

/* Tags the primitive whose first GP0 word is at `primitive` for pairing
   across frames; non-zero when the runtime recorded the tag. */
int32_t interp_tag_prim(const void *primitive, uint64_t identity, uint32_t part, int32_t flags);
/* 1, with last frame's pair in out_a and out_b, when the object drew another
   (a, b) in the previous frame of the same epoch; else 0. */
int32_t interp_tag_changed(uint64_t identity, uint32_t a, uint32_t b, uint32_t *out_a, uint32_t *out_b);
/* Keeps a view's camera history; a jump starts a new epoch for the view. */
void interp_view_cut(int32_t view, const int32_t position[3], const int32_t angles[3]);

/* Frame start, before the job: interp_on, object_tag cleared, epoch. */
void interp_begin_frame(void);
/* After the pacing wait and the environments: opens the interpolation frame
   of the picture about to be drawn (previous_y: the other half's row). */
void interp_open_frame(int32_t previous_y, const DRAWENV *env);

#ifdef __cplusplus
}

/* The interpolation code's name for the frame's interpolation switch. */
inline uint32_t &interp_enabled = interp_on;
#endif
