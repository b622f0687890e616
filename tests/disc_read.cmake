# The disc read machine, the pack file and its load routines, on generated
# game data (tests/game_data.h).
kv_game_test(disc_read_test SOURCES disc_read_test.cpp)
kv_game_test(pack_file_test SOURCES pack_file_test.cpp
  WRAP load_vab grand_prix_snapshot time_attack_snapshot versus_snapshot garage_snapshot records_snapshot
       options_snapshot extra_trial_snapshot serial_link_snapshot movie_playback_snapshot)
# A command-line writer of the generated game data's discs, for runs by hand
# (not a test; see the tool's header).
if(KV_TESTS)
  add_executable(game_data_tool ${CMAKE_CURRENT_LIST_DIR}/game_data_tool.cpp ${KV_GAME_DATA_SOURCES})
  target_include_directories(game_data_tool PRIVATE ${KV_ROOT}/tests)
  target_link_libraries(game_data_tool PRIVATE kv_common)
endif()
