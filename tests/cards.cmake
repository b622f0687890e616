kv_test(libcard_test SOURCES libcard_test.cpp MODULES libcard kernel base sdl3_gpu_draw
  ENV "NUBO_AUDIO_CLOCK=video" "NUBO_CARD_UNPLUG=2" "NUBO_CARD_UNFORMATTED=1")
kv_test(libcard_instant_test SOURCES libcard_test.cpp MODULES libcard kernel base sdl3_gpu_draw
  ENV "NUBO_AUDIO_CLOCK=video" "NUBO_CARD_TIMING=instant" "NUBO_CARD_TRACE=1")
kv_test(file_api_test SOURCES file_api_test.cpp MODULES ALL ENV "NUBO_AUDIO_CLOCK=video")
