# The SDK sound library: start-up and the tick, main, input and reverb
# settings, sound banks, the voice manager with its pitch tables, and the
# sequencer with its event functions.
kv_module(libsnd SOURCES libsnd_start.cpp libsnd_common.cpp libsnd_vab.cpp libsnd_voice.cpp libsnd_tables.cpp
    libsnd_seq.cpp libsnd_event.cpp
  DEPS base kernel nubo_spu libspu sdl3_audio)
