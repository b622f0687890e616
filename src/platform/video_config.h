// The video layer's settings as the front end sets them: render
// configuration, display aspect, window and fullscreen.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Internal resolution 1..8: 0 is refused, above 8 logged and refused (-1);
// only 1 while the renderer offers no enhancements; -1 after a GPU failure.
int32_t Nubo_VideoSetInternalResolution(int32_t scale);
// The requested internal resolution.
int32_t Nubo_VideoGetInternalResolution(void);
// Supersampling, texture filtering, geometry correction, the precision effect
// and the further switch: -1 after a GPU failure or when turned on while the
// renderer offers no enhancements, else 0.
/* Dithering off for every primitive (1) or as the draw mode says (0); values above 1 are refused with -1. */
int32_t Nubo_VideoSetDisableDithering(uint32_t value);
uint32_t Nubo_VideoGetDisableDithering(void);
int32_t Nubo_VideoSetAntialiasing(int32_t on);
int32_t Nubo_VideoSetTextureFiltering(int32_t on);
int32_t Nubo_VideoSetGeometryCorrection(int32_t on);
int32_t Nubo_VideoSetPrecisionEffect(int32_t on);
int32_t Nubo_VideoSetExtraSwitch(int32_t on);
int32_t Nubo_VideoSetStoredSwitch(int32_t on);
int32_t Nubo_VideoGetStoredSwitch(void);
int32_t Nubo_VideoAllowCpuRasterizer(int32_t on);
// A headless run counts its fields on the wall clock, whoever draws (for a
// run whose emulated time follows the wall clock); set before the video starts.
int32_t Nubo_VideoSetHeadlessWallPacing(int32_t on);
// Applied scale / (1 + applied supersampling).
int32_t Nubo_VideoGetEffectiveScale(void);
int32_t Nubo_VideoGetGeometryCorrection(void);
int32_t Nubo_VideoGetAntialiasing(void);
int32_t Nubo_VideoGetTextureFiltering(void);
int32_t Nubo_VideoGetExtraSwitch(void);
int32_t Nubo_VideoGetPrecisionEffect(void);
int32_t Nubo_VideoGetAllowCpuRasterizer(void);
// 1 while drawing goes to the CPU rasterizer.
int32_t Nubo_VideoUsesCpuRasterizer(void);
// Bits of the features the running renderer offers (63 on the GPU renderer).
uint32_t Nubo_VideoGetFeatureMask(void);
const char *Nubo_VideoGetRendererName(void);

// Display aspect.
int32_t Nubo_VideoSetRuntimeAspect(int32_t on);
int32_t Nubo_VideoGetRuntimeAspect(void);
int32_t Nubo_VideoSetAspectMode(int32_t mode);
int32_t Nubo_VideoGetAspectMode(void);
void Nubo_VideoSetAspectPhase(const char *name);
float Nubo_VideoGetDisplayAspect(void);

// Window and fullscreen.
void Nubo_VideoSetWindowTitle(const char *title);
uint64_t Nubo_VideoGetWindowSize(void);
void Nubo_VideoNothing(void);
int32_t Nubo_VideoSetFullscreen(int32_t on);
void Nubo_VideoSetFullscreenFieldRate(int32_t on);
int32_t Nubo_VideoGetFullscreenFieldRate(void);
int32_t Nubo_VideoCanMatchFieldRate(void);

int32_t Nubo_VideoGpuFailed(void);
const char *Nubo_VideoGetFirstError(void);
int32_t Nubo_VideoRetirementUncertain(void);

#ifdef __cplusplus
}
#endif
