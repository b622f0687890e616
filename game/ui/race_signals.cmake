# The race's start signal, pause panel, steering meter, split-screen divider
# and the result screens' backdrop and title.
kv_module(game_race_signals SOURCES race_signals.cpp DEPS base game_core game_prim2d game_race game_ui)
# The afterimage of the previous frame, its parameters and the replay's
# toggle.
kv_module(game_afterimage SOURCES afterimage.cpp
  DEPS base game_core game_prim2d game_race game_widescreen sdl3_widescreen)
