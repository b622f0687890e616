# The versus module: the two players' car and course choice, the split-screen
# race frame and the results.
kv_module(mode_versus SOURCES versus.cpp DEPS base mode_common game_area_windows game_car_draw game_car_parts
      game_card_dialog game_core game_course_backdrop game_course_render game_grand_prix_screens
      game_menu_cursor game_menu_elements game_message_lines game_music game_prim2d game_race game_race_hud
      game_race_signals game_save_format game_saves game_sound game_track_object_draw game_ui game_view_record
      game_widgets startup)
