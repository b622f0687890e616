# The explorer: the whole program played from boot by a seeded random player
# on both releases' generated discs (see the test's header for the longer run
# by hand). Its work is fixed (the seeds, their episodes, the fields of each
# run), and each run is bounded by its progress. Its six sessions run as
# three tests side by side (two sessions each, two at a time): as one test
# they were the suite's longest, alone at its end on a larger machine.
kv_test(explorer_test SOURCES explorer_test.cpp scenario_play.cpp whole_disc.cpp race_picture.cpp text_reader.cpp screen_table.cpp
  ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM
  WATCHED COST 600)
if(TARGET explorer_test)
  get_test_property(explorer_test ENVIRONMENT env)
  get_test_property(explorer_test TIMEOUT timeout)
  get_test_property(explorer_test COST cost)
  foreach(part 1 2)
    add_test(NAME explorer_part${part}_test COMMAND explorer_test --gtest_filter=Explorer.PlaysBothReleasesLikeAPerson)
    set_tests_properties(explorer_part${part}_test PROPERTIES ENVIRONMENT "${env};KV_EXPLORER_PART=${part}/3"
                         TIMEOUT ${timeout} COST ${cost})
  endforeach()
  set_tests_properties(explorer_test PROPERTIES ENVIRONMENT "${env};KV_EXPLORER_PART=0/3")
endif()
# The rules the explorer's race checks read a picture by.
kv_test(race_picture_test SOURCES race_picture_test.cpp race_picture.cpp text_reader.cpp ${KV_GAME_DATA_SOURCES}
  MODULES ALL)
