# Stand-ins for widescreen and the sprite atlas as the GPU video layer calls
# them; their modules replace this one.
kv_module(video_present_minimal SOURCES video_present_minimal.cpp DEPS base presentation)
