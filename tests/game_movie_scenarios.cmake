# The opening movie in the whole program, on the complete generated disc with
# a sparse stream file.
kv_test(game_movie_scenarios_test SOURCES game_movie_scenarios_test.cpp scenario_play.cpp whole_disc.cpp
  whole_disc_movie.cpp movie_disc.cpp movie_stream.cpp mdec_encoder.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM
  WATCHED COST 300)
