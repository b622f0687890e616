# Car lamps, light streaks and exhaust flames of a generated lamp set, frame
# by frame with a seeded psx_rand; the check of lamp sets; a benchmark of
# eight cars' lamps in one view.
kv_game_test(car_lamps_test SOURCES car_lamps_test.cpp)
kv_benchmark(bench_car_lamps SOURCES bench_car_lamps.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL)
