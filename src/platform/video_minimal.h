// Stand-in for the video configuration's dithering switch until the GPU
// renderer's configuration module exists; that module replaces this one.
#pragma once

#include <stdint.h>

#include "platform/video_config.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 while dithering is switched off for every primitive, else 0.
uint32_t Nubo_VideoGetDisableDithering(void);
// Values above 1 are refused with -1; else stores the switch and returns 0.
int32_t Nubo_VideoSetDisableDithering(uint32_t value);

// Stand-ins for the widescreen switches that the preferences push; each
// keeps the value it is given. The render configuration, aspect and window
// settings are the video layer's own (video_config.h).
// 0 (automatic) or 0.5 .. 0.95 (else -1).
int32_t Nubo_VideoSetWidescreenSqueeze(float factor);
int32_t Nubo_VideoSetWidescreen(int32_t on);
int32_t Nubo_VideoGetWidescreen(void);
int32_t Nubo_VideoSetRoomPicture(int32_t row);

#ifdef __cplusplus
}
#endif
