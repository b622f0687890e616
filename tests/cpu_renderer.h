// Scenes run through the real GPU command stream into the CPU rasterizer.
#pragma once

#include "render_harness.h"

extern const kvrender::SceneSink kStreamSink;
