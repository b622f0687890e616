# The link battle in the whole program: two copies over loopback, paced at the
# console's rate on the wall clock, as a link needs.
kv_test(game_link_scenarios_test SOURCES game_link_scenarios_test.cpp scenario_play.cpp whole_disc.cpp
  ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM TIMEOUT 400)
if(TARGET game_link_scenarios_test)
  # The two copies pace each other, so a loaded machine or the sanitizers'
  # slower program do not break the battle; the link tests share the ports.
  set_tests_properties(game_link_scenarios_test PROPERTIES RESOURCE_LOCK loopback_ports)
endif()
