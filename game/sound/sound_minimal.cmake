# Stand-ins for the engine channels with the positional car sounds and for
# the disc music and music sequences (they keep the engine channels' flags
# and play nothing); replaced by their own modules.
kv_module(game_sound_minimal SOURCES sound_minimal.cpp DEPS base)
