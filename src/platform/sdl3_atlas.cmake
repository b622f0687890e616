# HD sprite atlas and the image loader (WebP, PNG, BMP).
kv_module(sdl3_atlas SOURCES sdl3_atlas.cpp DEPS base sdl3_gpu frame_interp_impl)
