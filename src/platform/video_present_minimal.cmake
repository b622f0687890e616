# Stand-ins for presentation, frame statistics, display state and the sprite
# atlas as the GPU video layer calls them, and the display commands; their
# modules replace this one.
kv_module(video_present_minimal SOURCES video_present_minimal.cpp DEPS base sdl3_gpu sdl3_software sdl3_gpu_draw)
