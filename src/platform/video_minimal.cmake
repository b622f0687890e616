# Stand-in for the video configuration's switches; removed when the real one lands.
kv_module(video_minimal SOURCES video_minimal.cpp DEPS base sdl3_gpu sdl3_widescreen)
