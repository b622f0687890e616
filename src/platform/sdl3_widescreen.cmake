# Widescreen: the switch and squeeze, the margin and side extent, and the
# rooms of the two frame buffers.
kv_module(sdl3_widescreen SOURCES sdl3_widescreen.cpp
  DEPS base sdl3_gpu sdl3_gpu_draw frame_interp_impl presentation)
