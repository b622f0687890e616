# The movie module: the movie player's jobs over the streaming ring and the
# movie decoding library, the course fly-through, and the module's record
# with its snapshot.
kv_module(mode_movie_playback SOURCES movie_playback.cpp flythrough.cpp movie_state.cpp
  DEPS base mode_common libpress game_maths game_afterimage game_car_parts game_core game_course_backdrop
      game_course_render game_music game_prim2d game_race game_view_record libcd libsnd)
