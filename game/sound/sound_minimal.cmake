# Stand-in for the game's sound layer (silent); replaced by the sound layer's modules.
kv_module(game_sound_minimal SOURCES sound_minimal.cpp DEPS base)
