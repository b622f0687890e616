# Stand-in for the game's data that the front end sets (draw-distance flag,
# release, region row, video timing, card names); removed when the game's data lands.
kv_module(game_minimal SOURCES game_minimal.cpp game_globals_minimal.cpp DEPS base)
