# The settings menu's model: state, pages, setting items and bindings.
# The Disc, Link cable and Replays pages reach the disc check, the link and the
# replay operations (which hand their table back here).
kv_module(settings_model SOURCES settings_model.cpp settings_items.cpp settings_bindings.cpp settings_pages.cpp
  settings_dialog.cpp DEPS base prefs disc_check link_setup replay_ops)
# Drawing the settings panel. Its text is set in DejaVu Sans from Debian's
# fonts-dejavu-core, embedded at build time as a generated source.
find_file(KV_SETTINGS_FONT DejaVuSans.ttf
  PATHS /usr/share/fonts/truetype/dejavu /usr/share/fonts/dejavu /usr/share/fonts/TTF NO_DEFAULT_PATH)
if(NOT KV_SETTINGS_FONT)
  message(FATAL_ERROR "DejaVuSans.ttf not found: install Debian's fonts-dejavu-core (bash tools/install-deps.sh), "
                      "or pass -DKV_SETTINGS_FONT=/path/to/DejaVuSans.ttf")
endif()
set(KV_SETTINGS_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/fonts/settings_font_data.c)
add_custom_command(OUTPUT ${KV_SETTINGS_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/fonts
  COMMAND ${CMAKE_COMMAND} -DINPUT=${KV_SETTINGS_FONT} -DOUTPUT=${KV_SETTINGS_FONT_SOURCE}
          -DNAME=settings_font_data -P ${KV_ROOT}/cmake/EmbedFile.cmake
  DEPENDS ${KV_SETTINGS_FONT} ${KV_ROOT}/cmake/EmbedFile.cmake
  COMMENT "Embedding ${KV_SETTINGS_FONT}" VERBATIM)
kv_module(settings_draw SOURCES settings_draw.cpp DEPS base settings_model)
target_sources(kvm_settings_draw PRIVATE ${KV_SETTINGS_FONT_SOURCE})
# The menu's input: events, commands, the pointer, activation and text fields.
kv_module(settings_input SOURCES settings_input.cpp DEPS base settings_model settings_draw sdl3_gpu)
# The menu in the running program: installation into the video hooks, the
# scripted keys, the modal loop and the GPU overlay, whose textured-quad
# shaders are GLSL compiled to SPIR-V at build time.
find_program(KV_GLSLANG glslangValidator REQUIRED)
set(KV_SETTINGS_SHADERS)
foreach(shader settings_overlay.vert settings_overlay.frag)
  string(REPLACE "." "_" var ${shader})
  set(out ${CMAKE_BINARY_DIR}/generated/shaders/${var}.h)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/shaders
    COMMAND ${KV_GLSLANG} -V --vn ${var} -o ${out} ${CMAKE_CURRENT_LIST_DIR}/shaders/${shader}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/shaders/${shader}
    COMMENT "SPIR-V shader ${shader}" VERBATIM)
  list(APPEND KV_SETTINGS_SHADERS ${out})
endforeach()
kv_module(settings_menu SOURCES settings_install.cpp settings_run.cpp settings_overlay.cpp
  DEPS base settings_input settings_draw settings_model prefs presentation sdl3_gpu sdl3_audio replay_ops)
target_sources(kvm_settings_menu PRIVATE ${KV_SETTINGS_SHADERS})
target_include_directories(kvm_settings_menu PRIVATE ${CMAKE_BINARY_DIR}/generated/shaders)
