# The records module: the lap and total record tables, their scrolling, the
# record car's view and the gallery.
kv_module(mode_records SOURCES records.cpp DEPS base mode_common game_area_windows game_car_draw game_core
      game_lit_model game_menu_cursor game_menu_elements game_music game_prim2d game_race game_save_format
      game_saves game_scene_lights game_screen_sprites game_sound game_text game_ui game_view_record
      game_widgets)
