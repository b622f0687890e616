// Frame interpolation (in-between pictures of 60 Hz presentation): the
// operations that the renderer and presentation call. What the runtime calls
// is in nubo/host_interp.h.
#pragma once

#include <stdint.h>

#include "nubo/host_interp.h"

enum InterpSyncReason {
    INTERP_SYNC_FRAME = 0,
    INTERP_SYNC_FULL = 1,
    INTERP_SYNC_TEXTURE = 2,
    INTERP_SYNC_CLUT = 3,
    INTERP_SYNC_TARGET = 4,
    INTERP_SYNC_PRESENT = 5,
    INTERP_SYNC_SETTINGS = 6,
};

// Draws the pending midpoint picture from the recorded batches, if any.
void InterpMidpointSync(int32_t reason);
// Counts one entry dropped from a full interpolation table in this frame
// (table index: 0 addresses, 1 tags, 2 queue, 3 ids, 4 pairs, 5 store, 6 order,
// 7 field, 8 edges, 9 edge-refs, 10 pending, 11 junctions, 12 lines); the
// first drop of a table in the run logs a warning.
void InterpEvict(int32_t table);
// Makes sure the interpolation target exists at the current internal scale:
// made, seeded from the scaled VRAM target and the interpolation state reset
// (false when no GPU device draws or a GPU step failed).
bool CreateInterpolationTarget(void);
// The count of exposed cells of the midpoint picture.
int32_t InterpExposeMap(void);
// 1 while 60 Hz presentation is in effect with a target at the current
// internal scale (a scale change stops all interpolation work until the next
// frame begin admits a target at the new scale).
int32_t InterpIsActive(void);

// --- what the video layer reads of the interpolation ------------------------
struct SDL_GPUTexture;
// 1 while recorded batches wait for the next midpoint picture.
int32_t InterpHoldsBatches(void);
// The last value given to Nubo_GpuSetFrameInterpolation.
int32_t InterpRequested(void);
// The interpolation target and the internal scale it was made at (none, 0);
// a target whose scale is not the current one is not to be used.
SDL_GPUTexture *InterpTarget(void);
int32_t InterpTargetScale(void);
// Whether a VRAM rectangle touches a tile that the midpoint picture covers,
// or a tile that the recorded primitives sample.
int32_t InterpPictureTilesHit(int32_t x, int32_t y, int32_t w, int32_t h);
int32_t InterpSampledTilesHit(int32_t x, int32_t y, int32_t w, int32_t h);
// Clips a changed rectangle to the picture region set in the current
// interpolation frame (while 60 Hz presentation is effective); 0 when nothing
// of it is left or this frame has no region.
int32_t InterpClipToRegion(int32_t rect[4]);
// The row offset from the current buffer to the previous one in this frame's
// region (0 without one).
int32_t InterpRegionPreviousOffset(void);
// The origin (x, row) of the last region kept for the current frame number's
// parity; (0, 0) before any.
void InterpRegionOrigin(int32_t *x, int32_t *y);
// Nothing pairs with anything drawn before: every record's last frame 0, the
// "queue" table cleared, next frame tracked and midpoint ready cleared, the
// finished row -1, the present counter, present-now flag and tracked count 0
// and the camera shift inactive. Run when interpolation is switched, when the
// target, the internal scale or the renderer changes, and by presentation's
// reset. A target at an old scale stays unused until the next frame begin.
void InterpResetFrameState(void);
// The frame-state reset, and the "addresses", "tags" and "ids" tables and the
// whole ring of records cleared.
void InterpResetAll(void);
// Releases the interpolation target and the retired texture (with the
// device); the target scale becomes 0.
void InterpReleasePresentationTexture(void);
// Forgets both textures without releasing them (the device was abandoned).
void InterpAbandonTextures(void);

// --- what presentation reads and clears of the interpolation ----------------
struct InterpPresentState {
    int32_t pending;          // next frame tracked (set by the frame end)
    int32_t ready;            // midpoint ready (set with it)
    int32_t effective, requested;
    int32_t frame_primitives; // primitives tracked in the current frame
    int32_t midpoint_line;    // finished row: VRAM row of the finished frame's buffer, -1 none
    double moving_area;       // area totals of classes 1 and 2
    double still_area;        // area totals of classes 0, 6 and 7
    int32_t ghost_cut;        // the frame's ghost build found a cut
};
void InterpGetPresentState(InterpPresentState *out);
// Clears the ready and pending flags (the midpoint picture was shown or dropped).
void InterpClearReady(void);
// Advances the present counter (cleared by every frame begin and end);
// returns its new value.
int32_t InterpAdvancePresentCounter(void);
// Presentation's reset while paused, in the background, at speeds other than
// 1 and for 24-bit displays: the frame-state reset, and the shown flag cleared.
void InterpResetForPresentation(void);
// Whether the shown picture is the interpolated one; each shown midpoint is
// counted.
void InterpSetShown(int32_t shown);
// The midpoint pictures presented so far.
uint64_t InterpMidpointsPresented(void);

// --- identities -------------------------------------------------------------
// Nubo_GpuTagPrimitive (nubo/host_interp.h) with flags 0 and no answer.
void InterpTagPrimitiveQuiet(const void *primitive, uint64_t tag);
// A fresh record keyed by two host addresses (nothing when either is null);
// the marked forms put the record of a on the camera layer. The ensure forms
// make the pair only when a and b do not already lead to one live record.
void InterpPairAddresses(const void *a, const void *b);
void InterpPairAddressesMarked(const void *a, const void *b);
void InterpEnsurePair(const void *a, const void *b);
void InterpEnsurePairMarked(const void *a, const void *b);
// A whole-picture shift of x, y pixels: a step of at most 32 from the
// previous frame's call moves camera-layer records by half of it (answers the
// step in x); a larger one resets the frame state.
int32_t InterpCameraShift(int32_t x, int32_t y);
// The state last asked of Nubo_GpuSetFrameInterpolation.
int32_t InterpRequestedState(void);
// The previous frame's counts of primitives that reached the pairing, of
// tagged primitives considered for extrapolation and of pairs made (each
// pointer may be null).
void InterpStatsGet(uint32_t *primitives, uint32_t *candidates, uint32_t *pairs);
