# Scripted play: the script reader, and the whole program driven through its
# scenarios on the complete generated disc.
kv_test(play_script_test SOURCES play_script_test.cpp MODULES ALL)
kv_test(game_scenarios_test SOURCES game_scenarios_test.cpp scenario_play.cpp whole_disc.cpp race_picture.cpp
  text_reader.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM
  WATCHED COST 1200)   # the sanitizer build took eight and a half minutes on a loaded machine
# The scenarios run as three tests side by side (the sanitizer build's runs
# were the longest test of the suite): the time attack's and versus', the
# grand prix's (its replay run among the rest), and the rest under the
# program's own name. The window runs are the window test's below.
if(TARGET game_scenarios_test)
  set(kv_time_attack_scenarios
    "GameScenarios.TimeAttack*:GameScenarios.CourseScreens*:GameScenarios.CarScreens*:GameScenarios.Versus*")
  set(kv_grand_prix_scenarios "GameScenarios.GrandPrixToItsFirstRace:GameScenarios.GrandPrixChoicePictures*:\
GameScenarios.GrandPrixPictureShow*:GameScenarios.GrandPrixContinued*:GameScenarios.GrandPrixGrid*:\
GameScenarios.GrandPrixCloseIn*:GameScenarios.Japanese*")
  get_test_property(game_scenarios_test ENVIRONMENT env)
  get_test_property(game_scenarios_test TIMEOUT timeout)
  get_test_property(game_scenarios_test COST cost)
  foreach(part time_attack grand_prix)
    add_test(NAME game_scenarios_${part}_test COMMAND game_scenarios_test
      "--gtest_filter=${kv_${part}_scenarios}:-*InAWindow*")
    set_tests_properties(game_scenarios_${part}_test PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout} COST ${cost})
  endforeach()
  set_tests_properties(game_scenarios_test PROPERTIES ENVIRONMENT
    "${env};GTEST_FILTER=-*InAWindow*:${kv_time_attack_scenarios}:${kv_grand_prix_scenarios}")
endif()
# The windowed runs of the same program (the boot, a race with the settings
# menu over it), under Xvfb on the GPU renderer; its display is looked for
# away from the other X tests', so it runs beside them.
if(TARGET game_scenarios_test)
  add_test(NAME game_scenarios_window_test COMMAND xvfb-run -a -n 230 -s "-screen 0 1280x1024x24 -noreset"
    $<TARGET_FILE:game_scenarios_test> --gtest_filter=GameScenarios.*InAWindow*)
  set(env ${KV_TEST_ENV})
  list(FILTER env EXCLUDE REGEX "^SDL_VIDEO_DRIVER=")
  list(APPEND env "SDL_VIDEO_DRIVER=x11")
  set_tests_properties(game_scenarios_window_test PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${KV_HANG_GUARD} COST 660)
endif()
# The writer of the complete generated disc into a folder, for runs by hand
# (a tool, not a test; see its header).
if(KV_TESTS)
  add_executable(game_disc_tool ${KV_ROOT}/tools/game_disc_tool.cpp ${CMAKE_CURRENT_LIST_DIR}/whole_disc.cpp
    ${KV_GAME_DATA_SOURCES})
  target_include_directories(game_disc_tool PRIVATE ${KV_ROOT}/tests)
  target_link_libraries(game_disc_tool PRIVATE kv_common)
endif()
# The headless race's speed (see the benchmark's header).
kv_benchmark(bench_headless_race SOURCES bench_headless_race.cpp whole_disc.cpp ${KV_GAME_DATA_SOURCES})
if(TARGET bench_headless_race)
  target_link_libraries(bench_headless_race PRIVATE kv_testutil)
  target_compile_definitions(bench_headless_race PRIVATE KV_PROGRAM_PATH="$<TARGET_FILE:korvane-pc>")
  add_dependencies(bench_headless_race korvane-pc)
endif()
