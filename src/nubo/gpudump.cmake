# The dump's VRAM snapshot reads the renderer's VRAM (Draw_StoreImage).
kv_module(gpudump SOURCES gpudump.cpp DEPS base gpu_stream sdl3_gpu)
