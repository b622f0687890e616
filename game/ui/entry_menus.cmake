# The result screens' message lines: the message texts with their fill-ins
# and the rows' glow, reveal and letter effects.
kv_module(game_message_lines SOURCES message_line.cpp
  DEPS base game_core game_prim2d game_text game_saves game_save_format game_race)
# The grand prix's entry menus (new, continue, back and the progress-slot
# choice) and the team and maker choice.
kv_module(game_entry_menus SOURCES entry_menus.cpp team_choice.cpp
  DEPS base game_core game_race game_saves game_save_format game_sound game_ui game_widgets game_area_windows
       game_menu_cursor game_menu_elements)
