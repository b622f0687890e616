# The motion decoder and the movie decoding library, on the audio clock
# (output timing is exact there) and in real time.
kv_test(mdec_test SOURCES mdec_test.cpp mdec_encoder.cpp MODULES mdec libpress sdl3_audio nubo_spu kernel
  ENV "NUBO_AUDIO_CLOCK=video" TIMEOUT 120)
kv_test(libpress_test SOURCES libpress_test.cpp mdec_encoder.cpp MODULES libpress mdec sdl3_audio nubo_spu kernel
  ENV "NUBO_AUDIO_CLOCK=video" TIMEOUT 120)
kv_test(mdec_realtime_test SOURCES mdec_realtime_test.cpp mdec_encoder.cpp MODULES libpress mdec sdl3_audio nubo_spu kernel
  TIMEOUT 120)
kv_benchmark(bench_mdec SOURCES bench_mdec.cpp mdec_encoder.cpp MODULES libpress mdec sdl3_audio nubo_spu kernel)
