# The SDK's low-level sound library over the emulated sound processor.
kv_module(libspu SOURCES libspu.cpp DEPS base kernel nubo_spu sdl3_audio)
