# The link battle on one console against a scripted other console: the line
# handshake, the lobby, the settings exchange and the link screens; the
# routines its jobs draw and sound with are recorded through wraps.
kv_game_test(link_battle_test SOURCES link_battle_test.cpp
  WRAP play_se add_text add_tile add_partial_line add_screen_fade draw_lobby_text set_menu_guide update_ui_frame
       clear_screen_state setup_screen_env SetDispMask sound_fade vibration_off_all)
# Two copies of the game joined over loopback: each is the driver program
# around the game's link battle.
add_executable(link_game_driver ${CMAKE_CURRENT_LIST_DIR}/link_game_driver.cpp ${KV_GAME_HARNESS_SOURCES})
target_link_libraries(link_game_driver PRIVATE korvane kv_common kv_testutil)
target_include_directories(link_game_driver PRIVATE ${CMAKE_CURRENT_LIST_DIR})
kv_wrap(link_game_driver VSync)
kv_test(link_battle_two_process_test SOURCES link_battle_two_process_test.cpp MODULES base TIMEOUT 720)
if(TARGET link_battle_two_process_test)
  add_dependencies(link_battle_two_process_test link_game_driver)
  target_compile_definitions(link_battle_two_process_test PRIVATE KV_LINK_GAME_DRIVER="$<TARGET_FILE:link_game_driver>")
  # Two processes exchange frames with a short poll limit; under a loaded machine a
  # starved peer misses it, so this test runs alone.
  set_tests_properties(link_battle_two_process_test PROPERTIES RESOURCE_LOCK loopback_ports RUN_SERIAL TRUE)
endif()
# Two copies race over loopback with the race session, through the same driver.
kv_test(link_session_two_process_test SOURCES link_session_two_process_test.cpp MODULES base TIMEOUT 300)
if(TARGET link_session_two_process_test)
  add_dependencies(link_session_two_process_test link_game_driver)
  target_compile_definitions(link_session_two_process_test PRIVATE KV_LINK_GAME_DRIVER="$<TARGET_FILE:link_game_driver>")
  set_tests_properties(link_session_two_process_test PROPERTIES RESOURCE_LOCK loopback_ports RUN_SERIAL TRUE)
endif()
# Two copies exchange the settings again and again while the test stops them
# in short bursts, as a busy machine does.
kv_test(link_starved_test SOURCES link_starved_test.cpp MODULES base TIMEOUT 1500)
if(TARGET link_starved_test)
  add_dependencies(link_starved_test link_game_driver)
  target_compile_definitions(link_starved_test PRIVATE KV_LINK_GAME_DRIVER="$<TARGET_FILE:link_game_driver>")
  set_tests_properties(link_starved_test PROPERTIES RESOURCE_LOCK loopback_ports)
endif()
