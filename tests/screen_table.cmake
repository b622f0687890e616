# Every screen checked at every visit: the table of the screens a player can
# reach and the whole program's runs on the complete generated disc that
# apply it to each screen at rest; the grand prix series played through.
kv_test(screen_table_scenarios_test SOURCES screen_table_scenarios_test.cpp screen_table.cpp scenario_play.cpp
  whole_disc.cpp race_picture.cpp text_reader.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM
  WATCHED COST 1500)
