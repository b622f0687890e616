# Car lamps, light streaks and exhaust flames of a generated lamp set, frame
# by frame with a seeded psx_rand; the check of lamp sets.
kv_game_test(car_lamps_test SOURCES car_lamps_test.cpp)
