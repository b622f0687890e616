# Audio output (SDL audio stream) and the audio clock of the audio-clocked mode.
kv_module(sdl3_audio SOURCES sdl3_audio.cpp DEPS base kernel nubo_spu)
# Presentation's field tick: the real module or its stand-in, whichever exists.
foreach(neighbour presentation)
  target_link_libraries(kvs_sdl3_audio PUBLIC $<$<TARGET_EXISTS:kvs_${neighbour}>:kvs_${neighbour}>)
endforeach()
