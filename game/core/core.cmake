# The game's core: the frame loop and its job table.
kv_module(game_core SOURCES frame_loop.cpp job_table.cpp
  DEPS base kernel libgpu pgxp startup game_data game_interp game_widescreen game_race game_ui game_core_minimal
       game_race_minimal game_ui_minimal game_sound_minimal game_modes_minimal game_movie_jobs_minimal
       interp_minimal)
# The game's words that start-up settles: release, region row, video timing,
# card file names, draw-distance switch.
kv_module(game_data SOURCES game_data.cpp DEPS base)
# Stand-ins: the one-time start-up (display off, graphics reset) and the disc
# read machine (never busy); replaced by their own code.
kv_module(game_core_minimal SOURCES total_init_minimal.cpp disc_read_minimal.cpp DEPS base libgpu)
