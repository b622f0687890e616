kv_test(settings_model_test SOURCES settings_model_test.cpp settings_bindings_test.cpp MODULES settings_model TIMEOUT 60)
# Drawing the settings panel: layout, buffer, shapes, text; reference pictures in tests/settings_panel.
kv_test(settings_draw_test SOURCES settings_draw_test.cpp MODULES settings_draw TIMEOUT 120)
kv_test(settings_panel_test SOURCES settings_panel_test.cpp MODULES settings_draw TIMEOUT 120)
if(TARGET settings_panel_test)
  target_link_libraries(settings_panel_test PRIVATE stb)
endif()
kv_benchmark(bench_settings_draw SOURCES bench_settings_draw.cpp MODULES settings_draw)
