# The explorer: the whole program played from boot by a seeded random player
# on both releases' generated discs (see the test's header for the longer run
# by hand). On a loaded 8-core machine the fixed seeds took about three
# minutes in the plain build and under two in the sanitizer build (its
# sessions shorter). Its work is fixed (the seeds, their episodes, the
# fields of each run), and each run is bounded by its progress.
kv_test(explorer_test SOURCES explorer_test.cpp scenario_play.cpp whole_disc.cpp race_picture.cpp text_reader.cpp screen_table.cpp
  ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM
  WATCHED COST 600)
# The rules the explorer's race checks read a picture by.
kv_test(race_picture_test SOURCES race_picture_test.cpp race_picture.cpp text_reader.cpp ${KV_GAME_DATA_SOURCES}
  MODULES ALL)
