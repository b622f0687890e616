// The game's side of the 60 Hz in-between frames: the drawing words and the
// scene epoch, and the interpolation steps of the frame loop.
#include "game/interp/interp_tags.h"

#include "nubo/host_interp.h"

extern "C" {
uint32_t object_tag;
uint64_t object_identity;
uint64_t interp_seed;
uint32_t interp_epoch;
}

extern "C" void interp_begin_frame(void) {
    interp_on = (uint32_t)Nubo_GpuGetFrameInterpolation();
    object_tag = 0;
    if ((int32_t)job_mode != last_job_mode || (int32_t)job_state != last_job_state) ++interp_epoch;
    last_job_mode = job_mode;
    last_job_state = job_state;
}

extern "C" void interp_open_frame(int32_t previous_y, const DRAWENV *env) {
    object_tag = 0;
    Nubo_GpuBeginInterpolationFrame();
    if (interp_on) Nubo_GpuSetInterpolationRegion(env->clip.x, previous_y, env->clip.y, env->clip.w, env->clip.h);
}
