kv_module(sdl3_software SOURCES sdl3_software.cpp sdl3_software_spans.cpp DEPS base video_dither)
