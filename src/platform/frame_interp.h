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
// Marks an interpolation table full for the run (logged once).
void InterpEvict(int32_t table);
// Makes (or keeps) the interpolation target at the current internal scale.
void CreateInterpolationTarget(void);
// The count of exposed cells of the midpoint picture.
int32_t InterpExposeMap(void);
// 1 while interpolation is active (60 Hz presentation in effect).
int32_t InterpIsActive(void);

// --- what the video layer reads of the interpolation ------------------------
struct SDL_GPUTexture;
// 1 while recorded batches wait for the next midpoint picture.
int32_t InterpHoldsBatches(void);
// The stored 60 Hz presentation request.
int32_t InterpRequested(void);
// The interpolation target and the internal scale it was made at (none, 0).
SDL_GPUTexture *InterpTarget(void);
int32_t InterpTargetScale(void);
// Whether a VRAM rectangle touches a tile that the midpoint picture covers,
// or a tile that the recorded primitives sample.
int32_t InterpPictureTilesHit(int32_t x, int32_t y, int32_t w, int32_t h);
int32_t InterpSampledTilesHit(int32_t x, int32_t y, int32_t w, int32_t h);
// Clips a changed rectangle to the picture region set in the current
// interpolation frame (when 60 Hz presentation is in effect); 0 when nothing
// of it is left or no region applies.
int32_t InterpClipToRegion(int32_t rect[4]);
// The row offset from the current buffer to the previous one in the region.
int32_t InterpRegionPreviousOffset(void);
// The origin of the picture region for the current frame's buffer (x, current y).
void InterpRegionOrigin(int32_t *x, int32_t *y);
// Target scale to 0, pair records free, frame counters and flags cleared.
void InterpResetFrameState(void);
// Releases the interpolation's presentation texture (with the device).
void InterpReleasePresentationTexture(void);

// --- what presentation reads and clears of the interpolation ----------------
struct InterpPresentState {
    int32_t pending, ready, effective, requested;
    int32_t frame_primitives; // primitives of the current frame
    int32_t midpoint_line;    // display row of the midpoint picture, -1 none
    double moving_area;       // area totals of classes 1 and 2
    double still_area;        // area totals of classes 0, 6 and 7
};
void InterpGetPresentState(InterpPresentState *out);
// Clears the ready and pending flags (the midpoint picture was shown or dropped).
void InterpClearReady(void);
// Advances the present counter; returns its new value.
int32_t InterpAdvancePresentCounter(void);
// Presentation's reset while paused, in the background, at speeds other than
// 1 and for 24-bit displays: pair records and queue cleared, active and
// shown flags cleared, midpoint line -1, counters 0.
void InterpResetForPresentation(void);
// Whether the shown picture is the interpolated one.
void InterpSetShown(int32_t shown);
