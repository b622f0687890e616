// Stand-ins for widescreen and the sprite atlas as the video layer calls
// them (see the header): no widescreen rooms, no atlas.
#include "platform/video_present_minimal.h"

#include <SDL3/SDL.h>

float WidescreenSqueezeCentre(void) {
    return 0.0f;
}

float WidescreenSqueezeForRow(int32_t, int32_t) {
    return 1.0f;
}

bool DisplayShowsRoomPicture(void) {
    return false;
}

void SpriteAtlasForget(void) {}

SDL_Surface *LoadImageFile(const char *path) {
    return SDL_LoadBMP(path);
}
