# What the mode modules share: the data snapshot, the screen environment
# set-up, the racing modes' shared race-frame steps, the menu screens' widget,
# pad, fade and result-row steps, and the game kinds' table (a file of its
# own, linked only where the game core reads it).
kv_module(mode_common SOURCES mode_common.cpp mode_kinds.cpp mode_race.cpp mode_menu.cpp DEPS base libgpu libgte game_data
      game_core game_menu_cursor game_message_lines game_prim2d game_race game_sound game_ui mode_extra_trial
      mode_grand_prix mode_serial_link mode_time_attack mode_versus startup)
