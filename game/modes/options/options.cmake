# The options module: the options menu, sound, screen position and controller
# settings.
kv_module(mode_options SOURCES options.cpp DEPS base mode_common game_maths game_area_windows game_attract
      game_core game_menu_cursor game_menu_elements game_menu_objects game_model_sets game_music game_prim2d
      game_race game_sound game_text game_ui game_view_record game_widgets kernel)
