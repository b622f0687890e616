# Scripted play of unattended runs: controller input from a text file, waits
# for screens, PNG captures and per-field VRAM hashes.
kv_module(play_script SOURCES play_script.cpp DEPS base sdl3_input sdl3_gpu sdl3_software game_core game_race
  settings_menu)
