# Every screen checked at every visit: the table of the screens a player can
# reach and the whole program's runs on the complete generated disc that
# apply it to each screen at rest; the grand prix series played through. The
# series runs as a test of its own beside the tours (together they were one
# of the suite's longest tests).
kv_test(screen_table_scenarios_test SOURCES screen_table_scenarios_test.cpp screen_table.cpp scenario_play.cpp
  whole_disc.cpp race_picture.cpp text_reader.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM
  WATCHED COST 1500)
if(TARGET screen_table_scenarios_test)
  get_test_property(screen_table_scenarios_test ENVIRONMENT env)
  get_test_property(screen_table_scenarios_test TIMEOUT timeout)
  get_test_property(screen_table_scenarios_test COST cost)
  set(kv_series ScreenTable.GrandPrixSeries*)
  add_test(NAME screen_table_grand_prix_test COMMAND screen_table_scenarios_test --gtest_filter=${kv_series})
  set_tests_properties(screen_table_grand_prix_test PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout} COST ${cost})
  set_tests_properties(screen_table_scenarios_test PROPERTIES ENVIRONMENT "${env};GTEST_FILTER=-${kv_series}")
endif()
