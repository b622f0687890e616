# Stand-ins for the disc music and the music sequences (they play nothing);
# replaced by their own module.
kv_module(game_sound_minimal SOURCES music_minimal.cpp DEPS base)
