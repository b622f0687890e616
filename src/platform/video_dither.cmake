# The dithering switch of the video configuration.
kv_module(video_dither SOURCES video_dither.cpp DEPS base)
