# Program start-up and the front end's glue.
kv_module(startup SOURCES startup.cpp error_box.cpp
  DEPS base prefs settings_model disc_check cdimage link_setup play_script libcomb sdl3_gpu kernel settings_menu settings_draw replay_ops game_core game_data gpu_stream)
