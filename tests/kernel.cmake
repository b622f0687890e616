# Console kernel and emulated time: one process per clock mode (the mode is read once).
kv_test(kernel_test SOURCES kernel_test.cpp MODULES kernel TIMEOUT 120)
kv_test(kernel_audio_test SOURCES kernel_audio_test.cpp MODULES kernel ENV "NUBO_AUDIO_CLOCK=video" TIMEOUT 120)
