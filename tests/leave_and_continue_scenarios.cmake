# Leaving screens and a grand prix stopped and continued from the card, in
# the whole program on the complete generated disc.
kv_test(leave_and_continue_scenarios_test SOURCES leave_and_continue_scenarios_test.cpp scenario_play.cpp
  whole_disc.cpp race_picture.cpp text_reader.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM
  WATCHED COST 900)
