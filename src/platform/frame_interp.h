// Frame interpolation (in-between pictures of 60 Hz presentation): the
// operations that the command stream, the renderer and presentation call.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Stores the 60 Hz presentation request; the effective state may stay off.
void Nubo_GpuSetFrameInterpolation(int32_t requested);
// Records the VRAM area that holds the picture.
void Nubo_GpuSetInterpolationRegion(int32_t x, int32_t previous_y, int32_t current_y, int32_t width,
                                    int32_t height);
// Open and close a game frame for interpolation.
void Nubo_GpuBeginInterpolationFrame(void);
void Nubo_GpuEndInterpolationFrame(void);

#ifdef __cplusplus
}
#endif

enum InterpSyncReason {
    INTERP_SYNC_FRAME = 0,
    INTERP_SYNC_FULL = 1,
    INTERP_SYNC_TEXTURE = 2,
    INTERP_SYNC_CLUT = 3,
    INTERP_SYNC_TARGET = 4,
    INTERP_SYNC_PRESENT = 5,
    INTERP_SYNC_SETTINGS = 6,
};

// Carries a primitive's interpolation identity from a word's address to the
// GPU queue item it was copied to; nothing while interpolation is off.
void InterpCopyTag(const void *source, const void *item);
// Called by every flush of the GPU queue after the renderer's flush; 0.
int32_t InterpQueueFlushed(void);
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
