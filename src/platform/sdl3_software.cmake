kv_module(sdl3_software SOURCES sdl3_software.cpp DEPS base video_dither)
