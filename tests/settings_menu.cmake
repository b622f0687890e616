# The settings menu reaches the replay operations and with them the game: its tests link the whole library.
kv_test(settings_model_test SOURCES settings_model_test.cpp settings_bindings_test.cpp MODULES ALL TIMEOUT 60)
# Drawing the settings panel: layout, buffer, shapes, text; reference pictures in tests/settings_panel.
kv_test(settings_draw_test SOURCES settings_draw_test.cpp MODULES ALL TIMEOUT 120)
kv_test(settings_panel_test SOURCES settings_panel_test.cpp MODULES ALL TIMEOUT 120)
if(TARGET settings_panel_test)
  target_link_libraries(settings_panel_test PRIVATE stb)
endif()
kv_benchmark(bench_settings_draw SOURCES bench_settings_draw.cpp MODULES ALL)
# The CUE file dialog on its own: its source and SDL, quick to build with
# -DKV_SANITIZE=thread (the fake dialog answers from another thread).
kv_test(settings_dialog_test SOURCES settings_dialog_test.cpp ${KV_ROOT}/frontend/settings_dialog.cpp TIMEOUT 60)
# The menu's input from synthetic events; windows from SDL's offscreen driver.
kv_test(settings_input_test SOURCES settings_input_test.cpp MODULES ALL TIMEOUT 60)
# Scripted keys and the closed menu's event hook, without a window.
kv_test(settings_script_test SOURCES settings_script_test.cpp MODULES ALL TIMEOUT 60)
# The modal loop in real windows: GPU overlay, and the menu's own window with the CPU rasterizer.
foreach(variant settings_window_test settings_own_window_test)
  if(variant STREQUAL settings_own_window_test)
    set(env ENV "NUBO_GPU=off")
  else()
    set(env)
  endif()
  kv_test(${variant} SOURCES settings_window_test.cpp x_screenshot.cpp MODULES ALL XVFB NO_MAIN ${env} TIMEOUT 360)
  if(TARGET ${variant})
    target_link_libraries(${variant} PRIVATE X11 Xtst)
  endif()
endforeach()
kv_test(settings_pages_test SOURCES settings_pages_test.cpp MODULES ALL ENV "TZ=UTC" TIMEOUT 60)
