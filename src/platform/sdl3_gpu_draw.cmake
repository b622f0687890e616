# GPU drawing: the draw batch and its flush, the draw-state commands, the
# primitive decoder and the line stepper.
kv_module(sdl3_gpu_draw SOURCES sdl3_gpu_draw.cpp sdl3_gpu_prims.cpp sdl3_gpu_lines.cpp
  DEPS base sdl3_gpu sdl3_software frame_interp_impl video_dither
       presentation sdl3_widescreen sdl3_atlas pgxp)
