# The attract race and the music player.
kv_module(game_attract SOURCES attract_demo.cpp
  DEPS base libgte libgpu game_core game_race game_ui game_text game_prim2d game_sound game_afterimage game_car_draw
       game_course_render game_course_backdrop game_track_object_draw game_screen_sprites game_car_parts)
