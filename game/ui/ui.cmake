# The game's menus, screens and HUD; the title backdrop with its logo script
# and the title effects (stars, banner, fades).
kv_module(game_ui SOURCES title_flow.cpp selection_rows.cpp title_backdrop.cpp title_effects.cpp race_hud.cpp
    menu_frame.cpp menu_backdrop.cpp card_script.cpp main_menu.cpp transition_hub.cpp
  DEPS base libgte libsnd game_core game_prim2d game_text game_sound game_widgets game_area_windows
       game_menu_cursor game_screen_sprites)
# The race HUD's drawers over the records above.
kv_module(game_race_hud SOURCES race_hud_draw.cpp
  DEPS base game_core game_prim2d game_text game_ui game_race game_sound game_saves)
# The 2D primitive builders; fonts, text drawing and the string copies.
kv_module(game_prim2d SOURCES prim2d.cpp DEPS base game_core)
kv_module(game_text SOURCES text.cpp DEPS base game_core game_prim2d)
# The menu toolkit: widgets with their labels; area windows with their
# renderer table and the core menus' renderers; the menu cursor and the
# record names' character input.
kv_module(game_widgets SOURCES widget.cpp DEPS base game_core game_prim2d game_text)
kv_module(game_area_windows SOURCES area_window.cpp
  DEPS base game_core game_prim2d game_text game_widgets game_saves game_save_format)
kv_module(game_menu_cursor SOURCES menu_cursor.cpp DEPS base game_core)
# The screens' larger 2D drawers: loading bar, opening sprites, race icon,
# now-playing panel, maker emblem, backdrop images, sparkles, split logo,
# tick marks, the records strip and the model through an off-screen area.
kv_module(game_screen_sprites SOURCES screen_sprites.cpp
  DEPS base libgte game_core game_data game_prim2d game_text game_sound game_lit_model)
