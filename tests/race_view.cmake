# A whole race view of the test course through the course install and the
# race's drawing calls: pictures at two frames, and one view a frame.
kv_picture_test(race_view_picture_test SOURCES race_view_picture_test.cpp race_view_kit.cpp model_set_bytes.cpp)
kv_benchmark(bench_race_view SOURCES bench_race_view.cpp race_view_kit.cpp model_set_bytes.cpp test_course_install.cpp ${KV_GAME_DATA_SOURCES}
  MODULES ALL)
