// Neighbours of the GPU command stream: the kernel clock, the audio output's
// field timing, the precise-vertex cache and frame interpolation.
#pragma once

#include <stdint.h>

#include "nubo/host_audio.h"
#include "nubo/host_interp.h"
#include "nubo/kernel.h"
#include "nubo/pgxp.h"
