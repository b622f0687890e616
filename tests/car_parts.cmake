# Car part lists with their paint and reflection quads on generated model
# sets, the shadow disc and the matrix helper.
kv_game_test(car_parts_test SOURCES car_parts_test.cpp model_set_bytes.cpp)
