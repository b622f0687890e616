# The memory-card dialog: its script's steps over the card access, its
# widgets and help text, the grand-prix save question and the emblem upload.
kv_module(game_card_dialog SOURCES card_dialog.cpp
  DEPS base game_core game_ui game_widgets game_area_windows game_menu_elements game_menu_cursor
       game_card_access game_save_format game_sound game_race)
