# The computer cars: set-up, default records, curve scan and approach score,
# rubber band, driving, and seven computer cars racing the generated course;
# the random numbers, voice cues, grid placement and cycle charges through
# linker wraps.
# The race frame's speed with eight cars as a benchmark.
kv_game_test(cpu_cars_test SOURCES cpu_cars_test.cpp WRAP psx_rand sound_voice_queue setup_cpu_car
  Nubo_ChargeCycles)
kv_benchmark(bench_race_update SOURCES bench_race_update.cpp test_course_install.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL)
