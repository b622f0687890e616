kv_test(spu_test SOURCES spu_test.cpp spu_blocks.cpp MODULES nubo_spu)
kv_test(spu_long_mix_test SOURCES spu_long_mix_test.cpp MODULES nubo_spu)
# The tests feed the mixer's CD-audio pull themselves.
foreach(t spu_test spu_long_mix_test)
  if(TARGET ${t})
    target_link_options(${t} PRIVATE -Wl,--wrap=nubo_cd_read_audio)
  endif()
endforeach()
kv_benchmark(bench_spu SOURCES bench_spu.cpp spu_blocks.cpp MODULES nubo_spu)
kv_test(audio_clock_test SOURCES audio_clock_test.cpp MODULES sdl3_audio nubo_spu kernel ENV "NUBO_AUDIO_CLOCK=video")
kv_test(audio_output_test SOURCES audio_output_test.cpp MODULES sdl3_audio nubo_spu kernel)
kv_test(audio_disk_test SOURCES audio_output_test.cpp MODULES sdl3_audio nubo_spu kernel ENV "SDL_AUDIO_DRIVER=disk")
kv_test(audio_nodevice_test SOURCES audio_output_test.cpp MODULES sdl3_audio nubo_spu kernel ENV "SDL_AUDIO_DRIVER=no-such-driver")
kv_test(libspu_test SOURCES libspu_test.cpp MODULES libspu sdl3_audio nubo_spu kernel ENV "NUBO_AUDIO_CLOCK=video")
kv_test(libspu_instant_test SOURCES libspu_test.cpp MODULES libspu sdl3_audio nubo_spu kernel ENV "NUBO_AUDIO_CLOCK=video" "NUBO_SPU_TIMING=instant")
kv_test(spu_trace_test SOURCES spu_trace_test.cpp MODULES nubo_spu ENV "NUBO_SPU_REG_TRACE=1" "NUBO_SPU_KEY_TRACE=yes")
kv_test(libsnd_test SOURCES libsnd_test.cpp spu_blocks.cpp vab_builder.cpp
  MODULES libsnd libspu sdl3_audio nubo_spu kernel ENV "NUBO_AUDIO_CLOCK=video")
kv_test(libsnd_trace_test SOURCES libsnd_trace_test.cpp spu_blocks.cpp vab_builder.cpp
  MODULES libsnd libspu sdl3_audio nubo_spu kernel ENV "NUBO_AUDIO_CLOCK=video" "NUBO_SPU_REG_TRACE=1" "NUBO_SPU_KEY_TRACE=1")
kv_test(libsnd_seq_test SOURCES libsnd_seq_test.cpp seq_builder.cpp spu_blocks.cpp vab_builder.cpp
  MODULES libsnd libspu sdl3_audio nubo_spu kernel ENV "NUBO_AUDIO_CLOCK=video")
# One process: its first test sees the tick mode before any call sets it.
kv_test(libsnd_tick_test SOURCES libsnd_tick_test.cpp
  MODULES libsnd libspu sdl3_audio nubo_spu kernel ENV "NUBO_AUDIO_CLOCK=video" TIMEOUT 120)
