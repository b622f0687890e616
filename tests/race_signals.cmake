# The race's start signal, pause panel, steering meter, divider and result
# backdrop and title read back through the ordering-table reader.
kv_game_test(race_signals_test SOURCES race_signals_test.cpp WRAP Nubo_ChargeCycles)
# The afterimage's pieces, parameters and toggle; whether the frame is
# widened through a wrap.
kv_game_test(afterimage_test SOURCES afterimage_test.cpp WRAP Nubo_ChargeCycles widescreen_frame_active)
# The start signal and the pause panel as pictures, and the afterimage over
# two VRAM halves of different patterns.
kv_picture_test(race_signals_picture_test SOURCES race_signals_picture_test.cpp WRAP Nubo_ChargeCycles)
kv_benchmark(bench_race_signals SOURCES bench_race_signals.cpp MODULES ALL)
