# The course's segment ring, sections, tables and visibility, on small
# courses written case by case and on the generated test course
# (tests/test_course.h); the searches' speed as a benchmark.
kv_game_test(course_ring_test SOURCES course_ring_test.cpp)
kv_game_test(course_sections_test SOURCES course_sections_test.cpp WRAP set_reverb_depth)
kv_benchmark(bench_course_search SOURCES bench_course_search.cpp test_course_install.cpp ${KV_GAME_DATA_SOURCES}
  MODULES ALL)
