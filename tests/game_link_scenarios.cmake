# The link battle in the whole program: two copies over loopback, paced at the
# console's rate on the wall clock, as a link needs.
kv_test(game_link_scenarios_test SOURCES game_link_scenarios_test.cpp scenario_play.cpp whole_disc.cpp
  race_picture.cpp text_reader.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM WATCHED COST 600 ENV GTEST_FILTER=LinkScenario.ALinkBattleToItsResults)
if(TARGET game_link_scenarios_test)
  # The two copies pace each other, so a loaded machine or the sanitizers'
  # slower program do not break the battle; the link tests share the ports.
  set_tests_properties(game_link_scenarios_test PROPERTIES RESOURCE_LOCK loopback_ports)
  # The same battle in two windows under Xvfb, on the GPU renderer; in the
  # plain build only, as the other window runs. Its ports lie apart from the
  # other link tests', so it runs beside them.
  add_test(NAME game_link_window_test COMMAND xvfb-run -a -n 210 -s "-screen 0 1280x1024x24 -noreset"
    $<TARGET_FILE:game_link_scenarios_test> --gtest_filter=LinkScenario.ALinkBattleInWindows)
  set(env ${KV_TEST_ENV})
  list(FILTER env EXCLUDE REGEX "^SDL_VIDEO_DRIVER=")
  list(APPEND env "SDL_VIDEO_DRIVER=x11")
  set_tests_properties(game_link_window_test PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${KV_HANG_GUARD} COST 600
    LABELS no_sanitize)
endif()
if(TARGET game_link_scenarios_test)
  # Copies stopped for half a second at the battle's stages, a network with
  # latency spikes of a second, and a copy killed at each stage: the link's
  # times against the wall clock, in the plain build only (the battle itself
  # runs in both builds above).
  foreach(stage ACopyStoppedForHalfASecondAtEachStageStillReachesTheResults LatencySpikesOfASecondStillReachTheResults
          ACopyKilledAtEachStageIsNoticedWithinTwoSeconds SigtermEndsACopyWaitingForItsPartnerInTheRace)
    add_test(NAME game_link_stages_${stage} COMMAND game_link_scenarios_test --gtest_filter=LinkStages.${stage})
    set_tests_properties(game_link_stages_${stage} PROPERTIES ENVIRONMENT "${KV_TEST_ENV}" TIMEOUT 1200
                         RESOURCE_LOCK loopback_ports LABELS no_sanitize)
  endforeach()
endif()
