# GPU command stream: the queue and decoder of GP0 words, GP1 display
# commands, the VRAM shadow, draw-state words and display fields. The
# renderer entry points (nubo/gpu_backend.h), the kernel clock, the audio
# field timing and the precise-vertex cache come from their own modules.
kv_module(gpu_stream SOURCES libgpu_backend.cpp vram_shadow.cpp DEPS base frame_interp_impl gpudump)
