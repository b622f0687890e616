// The game's side of the 60 Hz in-between frames: the words its drawing
// code sets while it draws (which object, which instance), the identity tag
// it gives every primitive, the scene and view epochs that stop primitives
// pairing across a change of screen or a camera cut, the variant memory of
// objects that change their look, and the two interpolation steps of the
// frame loop.
#pragma once

#include <stdint.h>

#include "game/core/frame_loop.h"
#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    INTERP_VIEWS = 8,             /* views by view number & 7 */
    INTERP_VARIANT_ENTRIES = 8192,
    INTERP_CUT_DISTANCE = 768,    /* camera position units between two frames */
    INTERP_CUT_ANGLE = 192,       /* 12-bit angle units (4096 a full turn) */
};

/* Class and index of the object being drawn (0x1000000 course items,
   0x2000000 course backdrop, 0x3000000 | index << 8 a car, 0x5000000 | index
   a track object); 0 leaves primitives untagged. */
extern uint32_t object_tag;
/* Identity of the model being drawn: the address of its source item, or a
   hash of a course item's record. */
extern uint64_t object_identity;
/* The address of the repeated item being drawn (the light points set it per
   point), else 0. */
extern uint64_t object_instance;
/* Raised on every frame whose (job_mode, job_state) differs from the
   previous frame's. */
extern uint32_t interp_epoch;
/* The job pair seen at the previous frame start; 0xFFFFFFFF before the first. */
extern uint32_t interp_last_mode;
extern uint32_t interp_last_state;
/* Cut counters by view number & 7; the mirror (view 1) uses counter 0. */
extern uint32_t interp_cut_counters[INTERP_VIEWS];
/* This frame's answer of Nubo_GpuGetFrameInterpolation. */
extern uint32_t interp_enabled;

/* A view's camera at its last update. */
typedef struct InterpViewHistory {
    uint32_t stamp;          /* frame_count + 1 at the last update; 0 never */
    int32_t position[3];
    int32_t angles[3];       /* 12-bit angle units */
} InterpViewHistory;
extern InterpViewHistory interp_view_history[INTERP_VIEWS];

/* One object's look as it drew it in a view. */
typedef struct InterpVariantEntry {
    uint64_t identity;
    uint32_t frame;          /* frame_count when written */
    uint32_t epoch;          /* the view epoch when written */
    uint8_t view;            /* low byte of the view number */
    uint8_t variant_a, variant_b;
} InterpVariantEntry;
extern InterpVariantEntry interp_variants[INTERP_VARIANT_ENTRIES];

/* Tags the primitive whose first GP0 word is at `primitive` for pairing
   across frames; non-zero when the runtime recorded the tag. Called only
   while object_tag is non-zero. */
int32_t interp_tag_prim(const void *primitive, uint64_t identity, uint32_t part, int32_t flags);
/* 1, with last frame's pair in out_a and out_b, when the object drew another
   (a, b) in the previous frame of the same view epoch; else 0. */
int32_t interp_tag_changed(uint64_t identity, uint32_t a, uint32_t b, uint32_t *out_a, uint32_t *out_b);
/* Keeps a view's camera history; a jump or a skipped frame raises the view's
   cut counter. */
void interp_view_cut(int32_t view, const int32_t position[3], const int32_t angles[3]);
/* The epoch of the current view: interp_epoch plus its cut counter. */
uint32_t interp_view_epoch(void);
/* Raises interp_epoch by one. */
void interp_bump_epoch(void);

/* Frame start, before the job: interp_enabled, object_tag cleared, epoch. */
void interp_begin_frame(void);
/* After the pacing wait and the environments: opens the interpolation frame
   of the picture about to be drawn (previous_y: the other half's row). */
void interp_open_frame(int32_t previous_y, const DRAWENV *env);

#ifdef __cplusplus
}
#endif
