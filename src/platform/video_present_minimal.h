// Stand-ins for what the video layer calls of presentation, frame
// statistics, the display state and the sprite atlas until their modules
// exist; each of those modules replaces its part of this file.
#pragma once

#include <stdint.h>

// Presentation: counts a committed present (clears the carried-present flag).
void RecordPresentedCommit(void);
// Presentation: runs a pending deferred present before VRAM changes.
void PresentPendingFrame(void);
// Presentation: its two-slot fence ring, and its texture and transfer buffer.
void ReleasePresentationFences(void);
void ReleasePresentationResources(void);
// Presentation: start values of its clocks (application event watch).
void VideoPresentationStart(void);
// Presentation: configures the vertical sync for the field rate; counted.
void ConfigureVSync(double rate);
uint32_t ConfigureVSyncCalls(void);
// Presentation: releases the supersampling resolve texture.
void ReleaseSupersamplingResolve(void);
// Widescreen: the squeeze centre, the squeeze of the room holding a row, and
// whether the shown buffer is a room picture.
float WidescreenSqueezeCentre(void);
float WidescreenSqueezeForRow(int32_t row, int32_t display_height);
bool DisplayShowsRoomPicture(void);
// Frame statistics: one more render pass in this frame.
void FrameStatsCountRenderPass(void);
uint32_t FrameStatsRenderPasses(void);
// The displayed VRAM area (presentation's display start, the display
// state's size) and whether it is 24-bit colour.
void DisplayGetArea(int32_t *x, int32_t *y, int32_t *w, int32_t *h, int32_t *rgb24);
// Sprite atlas: forgets its table, counters and current mark.
void SpriteAtlasForget(void);
// Sprite atlas: loads an image file (BMP here) as a surface; none on failure.
struct SDL_Surface;
SDL_Surface *LoadImageFile(const char *path);
