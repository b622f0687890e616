# The grand prix module: the menu screen before a race with its car panel,
# the race frame of a grand prix and the results screen.
kv_module(mode_grand_prix SOURCES grand_prix.cpp DEPS base mode_common game_saves game_area_windows
      game_car_draw game_car_parts game_core game_course_backdrop game_course_render game_grand_prix_screens
      game_menu_cursor game_menu_elements game_message_lines game_music game_prim2d game_race game_race_hud
      game_race_signals game_rear_mirror game_sound game_track_object_draw game_ui game_view_record
      game_widgets)
