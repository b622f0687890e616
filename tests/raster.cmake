kv_test(software_raster_test SOURCES software_raster_test.cpp MODULES sdl3_software)
kv_test(software_fuzz_test SOURCES software_fuzz_test.cpp MODULES sdl3_software)
# Scenes through the real command stream into the CPU rasterizer; the test
# links its own renderer entry points (cpu_renderer.cpp) that forward to it.
kv_test(render_scene_test SOURCES render_scene_test.cpp render_harness.cpp cpu_renderer.cpp
        MODULES sdl3_software gpu_stream pgxp)
if(TARGET render_scene_test)
  target_link_libraries(render_scene_test PRIVATE stb)
endif()
kv_benchmark(bench_software_raster SOURCES bench_software_raster.cpp MODULES sdl3_software)
kv_test(software_present_test SOURCES software_present_test.cpp MODULES sdl3_software)
