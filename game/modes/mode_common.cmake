# What the mode modules share: the data snapshot, the screen environment
# set-up, and the game kinds' table (a file of its own, linked only where the
# game core reads it).
kv_module(mode_common SOURCES mode_common.cpp mode_kinds.cpp DEPS base libgpu libgte game_data)
