# The race loading screen; the link lobby's texts.
kv_module(game_loading_screen SOURCES loading_screen.cpp
  DEPS base game_core game_race game_text game_prim2d game_sound game_screen_sprites)
kv_module(game_lobby_text SOURCES lobby_text.cpp DEPS base game_core game_race game_menu_elements)
