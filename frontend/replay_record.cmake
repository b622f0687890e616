# The replay record and the game hooks, with the checks of the values a
# replay file brings into the game.
kv_module(replay_record SOURCES replay_record.cpp replay_checks.cpp
  DEPS base replay_file game_core game_race game_render3d game_view_record game_sound game_save_format game_ui
       libgpu gpu_stream kernel)
# The replay operations of the settings menu's Replays page, the replays
# folder and the list of saved replays; installed at start-up.
kv_module(replay_ops SOURCES replay_ops.cpp DEPS base replay_file replay_record settings_model gpu_stream)
