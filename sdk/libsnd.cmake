# The SDK sound library: sound banks, the voice manager and its pitch tables.
kv_module(libsnd SOURCES libsnd_vab.cpp libsnd_voice.cpp libsnd_tables.cpp
  DEPS base kernel nubo_spu libspu sdl3_audio)
