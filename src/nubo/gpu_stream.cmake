# GPU command stream: the queue and decoder of GP0 words, GP1 display
# commands, the VRAM shadow, draw-state words and display fields. The
# renderer entry points (nubo/gpu_backend.h: the SDL GPU renderer's VRAM,
# display, draw and present files), the kernel clock, the audio field timing
# and the precise-vertex cache come from their own modules. Programs without
# the renderer (tests of the stream, the CPU rasterizer's scene runner)
# supply the entry points themselves, and then link none of it.
kv_module(gpu_stream SOURCES libgpu_backend.cpp vram_shadow.cpp
  DEPS base frame_interp_impl gpudump kernel sdl3_audio pgxp sdl3_gpu sdl3_gpu_draw presentation)
