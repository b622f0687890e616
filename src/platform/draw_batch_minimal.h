// The draw batch and draw state now live in the GPU drawing module; this
// header only forwards to it for sources that still include the old name.
// Include "platform/sdl3_gpu_draw.h" instead; delete this file once nothing
// includes it.
#pragma once

#include "platform/sdl3_gpu_draw.h"
