# GPU drawing (batch, decoder, draw state, lines) on software Vulkan, compared
# with the CPU rasterizer through the real command stream.
kv_test(gpu_draw_test SOURCES gpu_draw_test.cpp render_harness.cpp
        MODULES sdl3_gpu_draw sdl3_gpu gpu_stream kernel TIMEOUT 1200)
if(TARGET gpu_draw_test)
  target_link_libraries(gpu_draw_test PRIVATE stb)
endif()
kv_benchmark(bench_gpu_draw SOURCES bench_gpu_draw.cpp MODULES sdl3_gpu_draw sdl3_gpu gpu_stream kernel)
# The batch's room check (limits and the interpolation archive), no device.
kv_test(draw_batch_limits_test SOURCES draw_batch_limits_test.cpp
        MODULES frame_interp_impl sdl3_gpu_draw sdl3_gpu sdl3_widescreen gpu_stream kernel pgxp)
