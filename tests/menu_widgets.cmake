# The menu toolkit on the real runtime: widgets and the menu cursor, area
# windows and their renderers, read back through the ordering-table reader;
# the sounds and the link peer through wraps.
kv_game_test(menu_widgets_test SOURCES menu_widgets_test.cpp WRAP Nubo_ChargeCycles play_se link_cable_present)
kv_game_test(area_window_test SOURCES area_window_test.cpp WRAP Nubo_ChargeCycles)
# A menu screen of widgets and area windows as a picture.
kv_picture_test(menu_picture_test SOURCES menu_picture_test.cpp WRAP Nubo_ChargeCycles)
# The race HUD's drawers read back through the ordering-table reader; the
# widescreen edge offset and the voice queue through wraps.
kv_game_test(race_hud_test SOURCES race_hud_test.cpp WRAP Nubo_ChargeCycles widescreen_edge_offset sound_voice_queue)
# The race HUD as pictures: a single view, a versus split screen and the
# single view with a widescreen margin.
kv_picture_test(race_hud_picture_test SOURCES race_hud_picture_test.cpp WRAP Nubo_ChargeCycles widescreen_edge_offset)
kv_benchmark(bench_race_hud SOURCES bench_race_hud.cpp MODULES ALL)
