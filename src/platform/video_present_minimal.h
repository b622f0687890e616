// Stand-ins for what the video layer calls of widescreen and the sprite
// atlas until their modules exist; each of those modules replaces its part of
// this file. Presentation and frame statistics are in presentation.h.
#pragma once

#include <stdint.h>

#include "platform/presentation.h"

// Widescreen: the squeeze centre, the squeeze of the room holding a row, and
// whether the shown buffer is a room picture.
float WidescreenSqueezeCentre(void);
float WidescreenSqueezeForRow(int32_t row, int32_t display_height);
bool DisplayShowsRoomPicture(void);
// Sprite atlas: forgets its table, counters and current mark.
void SpriteAtlasForget(void);
// Sprite atlas: loads an image file (BMP here) as a surface; none on failure.
struct SDL_Surface;
SDL_Surface *LoadImageFile(const char *path);
