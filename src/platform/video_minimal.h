// Stand-in for the video configuration's dithering switch until the GPU
// renderer's configuration module exists; that module replaces this one.
#pragma once

#include <stdint.h>

#include "platform/sdl3_widescreen.h" // the widescreen switches that the preferences push
#include "platform/video_config.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 while dithering is switched off for every primitive, else 0.
uint32_t Nubo_VideoGetDisableDithering(void);
// Values above 1 are refused with -1; else stores the switch and returns 0.
int32_t Nubo_VideoSetDisableDithering(uint32_t value);

#ifdef __cplusplus
}
#endif
