// What the video layer calls of presentation, widescreen and the sprite
// atlas, gathered for the files that include this name; the declarations
// live in each module's own header.
#pragma once

#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_widescreen.h"
