# Console kernel and emulated time: one process per clock mode (the mode is read once).
kv_test(kernel_test SOURCES kernel_test.cpp MODULES kernel TIMEOUT 120)
kv_test(kernel_audio_test SOURCES kernel_audio_test.cpp MODULES kernel ENV "NUBO_AUDIO_CLOCK=video" TIMEOUT 120)
# VSync, the vblank tick and the kernel library on the audio clock (costs are exact there).
kv_test(vsync_test SOURCES vsync_test.cpp libapi_test.cpp MODULES kernel
  ENV "NUBO_AUDIO_CLOCK=video" "NUBO_CARD_TIMING=instant" TIMEOUT 120)
kv_test(pad_test SOURCES pad_test.cpp MODULES kernel TIMEOUT 60)
kv_benchmark(bench_kernel SOURCES bench_kernel.cpp MODULES kernel)
kv_benchmark(bench_kernel_audio SOURCES bench_kernel_audio.cpp MODULES kernel)
