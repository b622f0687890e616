kv_test(software_raster_test SOURCES software_raster_test.cpp MODULES sdl3_software)
kv_test(software_fuzz_test SOURCES software_fuzz_test.cpp MODULES sdl3_software)
kv_test(software_output_test SOURCES software_output_test.cpp race_frame.cpp MODULES sdl3_software)
# Scenes through the real command stream into the CPU rasterizer; the test
# links its own renderer entry points (cpu_renderer.cpp) that forward to it.
kv_test(render_scene_test SOURCES render_scene_test.cpp render_harness.cpp cpu_renderer.cpp
        MODULES sdl3_software gpu_stream pgxp)
if(TARGET render_scene_test)
  target_link_libraries(render_scene_test PRIVATE stb)
endif()
kv_benchmark(bench_software_raster SOURCES bench_software_raster.cpp race_frame.cpp MODULES sdl3_software)
kv_test(software_present_test SOURCES software_present_test.cpp MODULES sdl3_software)
# A command-line runner of scene files (not a test).
if(KV_TESTS)
  add_executable(render_scene_tool ${CMAKE_CURRENT_LIST_DIR}/render_scene_tool.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_harness.cpp ${CMAKE_CURRENT_LIST_DIR}/cpu_renderer.cpp)
  target_include_directories(render_scene_tool PRIVATE ${KV_ROOT}/tests)
  target_link_libraries(render_scene_tool PRIVATE kvs_sdl3_software kvs_gpu_stream kvs_pgxp stb kv_common)
endif()
