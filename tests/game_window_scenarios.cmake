# The whole program's scenarios in windows on the GPU renderer, under Xvfb,
# paced in real time, on the complete generated disc. Its windows mostly
# wait on the clock: it looks for its X display away from the other X
# tests' and runs beside them. Once, in the plain build (the sanitized
# program falls behind the console's pace, and the scripts' waits with it;
# the same scenarios run headless under the sanitizers).
kv_test(game_window_scenarios_test SOURCES game_window_scenarios_test.cpp scenario_play.cpp whole_disc.cpp
  ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM XVFB_FROM 150 TIMEOUT 400 LABELS no_sanitize)
