# Stand-in for the music drivers' current levels (full); replaced by the disc
# music and sequence drivers.
kv_module(game_music_levels_minimal SOURCES music_levels_minimal.cpp DEPS base)
