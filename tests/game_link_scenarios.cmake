# The link battle in the whole program: two copies over loopback, paced at the
# console's rate on the wall clock, as a link needs.
kv_test(game_link_scenarios_test SOURCES game_link_scenarios_test.cpp scenario_play.cpp whole_disc.cpp
  ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM TIMEOUT 400)
if(TARGET game_link_scenarios_test)
  # Seven race frames in a row without the other copy's packet end the
  # battle: a copy starved by a loaded machine would, so this test runs alone.
  # Under the sanitizers the program runs below the console's pace, and two
  # copies out of step fail the settings exchange: the plain build runs it.
  set_tests_properties(game_link_scenarios_test PROPERTIES RESOURCE_LOCK loopback_ports RUN_SERIAL TRUE
    LABELS no_sanitize)
endif()
