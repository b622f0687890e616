# The grand prix's entry screen before each event and the course-choice
# screens' course map; the car showcase and the car option choice.
kv_module(game_grand_prix_screens SOURCES entry_screen.cpp course_map.cpp car_showcase.cpp
  DEPS base libgte game_core game_prim2d game_text game_area_windows game_menu_elements game_race game_dot_logo
       game_view_record game_saves game_sound game_ui game_menu_objects game_car_draw game_widgets game_menu_cursor
       game_maths)
