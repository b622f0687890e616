# What the mode modules share: the data snapshot, the screen environment
# set-up, the racing modes' shared race-frame steps, the menu screens' widget,
# pad, fade and result-row steps, and the game kinds' table (a file of its
# own, linked only where the game core reads it).
kv_module(mode_common SOURCES mode_common.cpp mode_kinds.cpp mode_race.cpp mode_menu.cpp DEPS base libgpu libgte game_data)
