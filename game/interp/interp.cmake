# The game's side of the 60 Hz in-between frames: drawing words, identity
# tags, scene and view epochs, the variant memory and the frame loop's
# interpolation steps.
kv_module(game_interp SOURCES interp_tags.cpp DEPS base frame_interp_impl game_core game_race)
