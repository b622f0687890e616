kv_test(gpu_stream_test SOURCES gpu_stream_test.cpp gpu_recorder.cpp gpu_neighbours_stub.cpp MODULES gpu_stream)
kv_test(libgpu_test SOURCES libgpu_test.cpp gpu_recorder.cpp gpu_neighbours_stub.cpp gpu_kernel_stub.cpp
        MODULES libgpu)
# The graphics library's cycle charges read from the real kernel's deferred
# budget in the audio-clocked mode.
kv_test(libgpu_clock_test SOURCES libgpu_clock_test.cpp gpu_recorder.cpp gpu_pgxp_stub.cpp MODULES libgpu kernel
        ENV "NUBO_AUDIO_CLOCK=video")
kv_benchmark(bench_gpu_stream SOURCES bench_gpu_stream.cpp MODULES gpu_stream)
