# The game's core: the frame loop and its job table, the one-time start-up,
# work memory and the screen pools, the shared game words and records, and the
# tables whose contents this program chooses.
kv_module(game_core SOURCES frame_loop.cpp job_table.cpp total_init.cpp work_memory.cpp game_words.cpp
    implementer_data.cpp
  DEPS base kernel libgpu libgte libcd libcard libcomb pgxp startup game_data game_interp game_widescreen
       game_race game_ui game_render3d game_core_minimal game_race_minimal game_ui_minimal game_saves_minimal
       game_render3d_minimal game_sound_minimal libsnd_minimal game_modes_minimal game_movie_jobs_minimal
       view_record_minimal interp_minimal)
# The game's words that start-up settles: release, region row, video timing,
# card file names, draw-distance switch.
kv_module(game_data SOURCES game_data.cpp DEPS base)
# Stand-ins: the disc read machine (never busy) and the pack file (no
# directory read; it holds the loader step byte); replaced by their own code.
kv_module(game_core_minimal SOURCES disc_read_minimal.cpp pack_file_minimal.cpp DEPS base)
