// Stand-in for the video configuration's dithering switch until the GPU
// renderer's configuration module exists; that module replaces this one.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 1 while dithering is switched off for every primitive, else 0.
uint32_t Nubo_VideoGetDisableDithering(void);
// Values above 1 are refused with -1; else stores the switch and returns 0.
int32_t Nubo_VideoSetDisableDithering(uint32_t value);

// Stand-ins for the render configuration, widescreen, aspect and window
// switches that the preferences push; each keeps the value it is given.
// Internal resolution 1..8 (else -1).
int32_t Nubo_VideoSetInternalResolution(int32_t scale);
int32_t Nubo_VideoGetInternalResolution(void);
int32_t Nubo_VideoSetAntialiasing(int32_t on);
int32_t Nubo_VideoSetTextureFiltering(int32_t on);
int32_t Nubo_VideoSetGeometryCorrection(int32_t on);
// 0 (automatic) or 0.5 .. 0.95 (else -1).
int32_t Nubo_VideoSetWidescreenSqueeze(float factor);
// -1, 0 or 1 (else -1).
int32_t Nubo_VideoSetAspectMode(int32_t mode);
int32_t Nubo_VideoSetWidescreen(int32_t on);
int32_t Nubo_VideoGetWidescreen(void);
int32_t Nubo_VideoSetRoomPicture(int32_t row);
// 0 or 1 (else -1).
int32_t Nubo_VideoSetRuntimeAspect(int32_t on);
void Nubo_VideoSetFullscreenFieldRate(int32_t on);
int32_t Nubo_VideoGetFullscreenFieldRate(void);
// Without a window: 1 for off, 0 for on.
int32_t Nubo_VideoSetFullscreen(int32_t on);

#ifdef __cplusplus
}
#endif
