# The menu's animated elements and shared panels: stripe boxes, icon sprites
# and intro items; the selection screens' panels; the help texts with their
# picture panel; the grand prix's notice screen.
kv_module(game_menu_elements SOURCES stripe_icon_intro.cpp
  DEPS base game_core game_prim2d)
