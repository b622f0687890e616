# Program start-up and the front end's glue.
kv_module(startup SOURCES startup.cpp
  DEPS base prefs settings_model disc_check cdimage link_setup libcomb sdl3_gpu kernel frontend_minimal replay_ops game_core game_data gpu_stream)
# Stand-in for the settings menu; removed when its module lands.
kv_module(frontend_minimal SOURCES frontend_minimal.cpp DEPS base)
