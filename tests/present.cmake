# Presentation: pacing against an injected clock, frame statistics, host
# controllers on SDL virtual joysticks, and the present pass in a window.
kv_test(present_pacing_test SOURCES present_pacing_test.cpp MODULES presentation kernel TIMEOUT 60)
kv_test(frame_stats_test SOURCES frame_stats_test.cpp MODULES presentation kernel TIMEOUT 60)
kv_test(host_input_test SOURCES host_input_test.cpp MODULES sdl3_input presentation kernel TIMEOUT 60)
kv_test(present_window_test SOURCES present_window_test.cpp x_screenshot.cpp MODULES presentation sdl3_gpu sdl3_input kernel pgxp XVFB
  TIMEOUT 120)
if(TARGET present_window_test)
  target_link_libraries(present_window_test PRIVATE X11 Xtst)
endif()
kv_test(present_cpu_test SOURCES present_cpu_test.cpp MODULES presentation sdl3_gpu kernel pgxp ENV "NUBO_GPU=off"
  TIMEOUT 60)
kv_test(present_quit_test SOURCES present_quit_test.cpp ${KV_GAME_DATA_SOURCES} MODULES base PROGRAM TIMEOUT 900)
