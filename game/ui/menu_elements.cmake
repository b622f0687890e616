# The menu's animated elements and shared panels: stripe boxes, icon sprites
# and intro items; the selection screens' panels; the help texts with their
# picture panel; the grand prix's notice screen.
kv_module(game_menu_elements SOURCES stripe_icon_intro.cpp selection_panels.cpp help_text.cpp notice_screen.cpp
  DEPS base game_core game_prim2d game_text game_area_windows game_widgets game_screen_sprites)
