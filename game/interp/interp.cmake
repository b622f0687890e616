# The game's side of the 60 Hz in-between frames: drawing words, scene epoch
# and the frame loop's interpolation steps.
kv_module(game_interp SOURCES interp_tags.cpp DEPS base interp_minimal game_interp_minimal)
# Stand-in for the primitive tags (nothing is tagged); replaced by the real tags.
kv_module(game_interp_minimal SOURCES interp_tags_minimal.cpp DEPS base)
