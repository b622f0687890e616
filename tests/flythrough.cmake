# The course fly-through on the mode harness over a fake straight course.
kv_mode_test(flythrough_test SOURCES flythrough_test.cpp
  MODULES mode_movie_playback game_maths WRAP SetDispMask)
