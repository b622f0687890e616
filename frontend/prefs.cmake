kv_module(prefs SOURCES prefs.cpp prefs_file.cpp
  DEPS base video_minimal interp_minimal pad_minimal input_minimal game_minimal link_setup)
