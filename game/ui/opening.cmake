# The opening: its loading, its script of eleven scenes over the music and
# the way out to the transition hub.
kv_module(game_opening SOURCES opening.cpp
  DEPS base libgte libgpu game_core game_prim2d game_area_windows game_menu_elements game_race game_dot_logo
       game_view_record game_sound game_ui game_menu_objects game_screen_sprites game_lit_model game_reloc)
