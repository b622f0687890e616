# The movie player's jobs on the mode harness with a scripted streaming ring.
kv_mode_test(movie_player_test SOURCES movie_player_test.cpp movie_stream.cpp mdec_encoder.cpp
  MODULES mode_movie_playback libpress mdec sdl3_audio nubo_spu
  WRAP LoadImage ClearImage SetDispMask DecDCTin)
