# The cars on the road, their bodies on the suspension, their place along
# the course and their collisions, on small rings written case by case and
# on the generated test course; the hits, sounds and vibration starts are
# recorded through linker wraps; eight cars through the race frame.
kv_game_test(car_road_test SOURCES car_road_test.cpp WRAP car_hit_feedback)
kv_game_test(car_body_test SOURCES car_body_test.cpp)
kv_game_test(car_collisions_test SOURCES car_collisions_test.cpp
  WRAP car_hit_feedback play_se_pan set_loop_level pad_start_pattern)
kv_game_test(race_cars_test SOURCES race_cars_test.cpp)
