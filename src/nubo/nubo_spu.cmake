# The emulated sound processor: registers, voices, envelopes and the mixer.
kv_module(nubo_spu SOURCES nubo_spu.cpp nubo_spu_mix.cpp nubo_spu_gauss.cpp DEPS base kernel sdl3_audio)
# The CD drive's audio pull: the real CD modules or the stand-in, whichever exist.
foreach(neighbour cdaudio_minimal cdaudio cdimage cdrom libcd)
  target_link_libraries(kvs_nubo_spu PUBLIC $<$<TARGET_EXISTS:kvs_${neighbour}>:kvs_${neighbour}>)
endforeach()
