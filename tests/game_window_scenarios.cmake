# The whole program's scenarios in windows on the GPU renderer, under Xvfb,
# paced in real time, on the complete generated disc. Their windows mostly
# wait on the clock: each entry looks for its X display away from the other
# X tests' and runs beside them.
# In the plain build only: on a loaded machine the sanitized program falls
# far behind the console's pace, and a script's steps, which then wait for
# the game, stretch its runs past their limits (the same scenarios run
# headless under the sanitizers). A busy machine stretches the plain runs
# too; their runs are bounded by their progress, not by a clock.
# Time attack, versus and options in windows at once.
kv_test(game_window_scenarios_test SOURCES game_window_scenarios_test.cpp scenario_play.cpp whole_disc.cpp
  race_picture.cpp text_reader.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM XVFB_FROM 150 WATCHED COST 660
  LABELS no_sanitize
  ENV GTEST_FILTER=WindowScenarios.ScenariosInWindows)
# Not beside the other scripted window runs, which count presents: three
# windows at once slow a loaded machine's presents.
if(TEST game_window_scenarios_test AND TEST game_scenarios_window_test)
  set_tests_properties(game_window_scenarios_test PROPERTIES RESOURCE_LOCK game_windows)
  set_tests_properties(game_scenarios_window_test PROPERTIES RESOURCE_LOCK game_windows)
endif()
# A race with the in-between frames on; the grand prix's race, its replay
# saved and played back.
if(TARGET game_window_scenarios_test)
  add_test(NAME game_window_grand_prix_test COMMAND xvfb-run -a -n 190 -s "-screen 0 1280x1024x24 -noreset"
    $<TARGET_FILE:game_window_scenarios_test> --gtest_filter=WindowScenarios.GrandPrixReplaySavedAndPlayedBack)
  add_test(NAME game_window_interpolation_test COMMAND xvfb-run -a -n 170 -s "-screen 0 1280x1024x24 -noreset"
    $<TARGET_FILE:game_window_scenarios_test> --gtest_filter=WindowScenarios.InBetweenFramesDuringARace)
  set(env ${KV_TEST_ENV})
  list(FILTER env EXCLUDE REGEX "^SDL_VIDEO_DRIVER=")
  list(APPEND env "SDL_VIDEO_DRIVER=x11")
  set_tests_properties(game_window_interpolation_test PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${KV_HANG_GUARD}
    COST 420 LABELS no_sanitize)
  set_tests_properties(game_window_grand_prix_test PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${KV_HANG_GUARD}
    COST 1620 LABELS no_sanitize)
endif()
