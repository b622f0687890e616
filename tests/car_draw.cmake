# Car drawing in races and on menus with box cars of generated model sets;
# the lamp calls, the model draws and the light-row lookups through wraps,
# and pictures of the box car and its lamps against references.
kv_picture_test(car_draw_test SOURCES car_draw_test.cpp model_set_bytes.cpp)
kv_wrap(car_draw_test draw_car_lamps draw_set_model lookup_course_table)
kv_benchmark(bench_car_draw SOURCES bench_car_draw.cpp model_set_bytes.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL)
