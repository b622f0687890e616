# The movie player's jobs on the mode harness with a scripted streaming ring.
kv_mode_test(movie_player_test SOURCES movie_player_test.cpp movie_stream.cpp mdec_encoder.cpp
  MODULES mode_movie_playback libpress mdec sdl3_audio nubo_spu
  WRAP LoadImage ClearImage SetDispMask DecDCTin)
# End to end: a synthetic disc's movie with XA audio through the frame loop,
# the real drive, CD library, movie decoding library, decoder and mixer.
kv_game_test(movie_disc_test SOURCES movie_disc_test.cpp movie_disc.cpp movie_stream.cpp mdec_encoder.cpp
  WRAP CdRead2)
kv_benchmark(bench_movie_disc SOURCES bench_movie_disc.cpp movie_disc.cpp movie_stream.cpp mdec_encoder.cpp
  ${KV_GAME_HARNESS_SOURCES} MODULES ALL)
if(TARGET bench_movie_disc)
  target_link_libraries(bench_movie_disc PRIVATE kv_testutil)
endif()
