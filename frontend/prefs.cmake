# The preferences record and file, and the runtime's setters they apply.
kv_module(prefs SOURCES prefs.cpp prefs_file.cpp
  DEPS base video_dither frame_interp_impl kernel sdl3_input game_data link_setup sdl3_audio presentation)
