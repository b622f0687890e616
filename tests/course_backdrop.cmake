# The course backdrop on the real runtime: lists, packets, tests, tags,
# guard, the model check and pictures of a synthetic backdrop. The object
# tags, the segment search and what the renderer receives are recorded
# through wraps.
kv_picture_test(course_backdrop_test SOURCES course_backdrop_test.cpp
  WRAP interp_tag_prim find_segment_at _Z13Draw_PushPrimPmi Nubo_PgxpCopy)
kv_benchmark(bench_course_backdrop SOURCES bench_course_backdrop.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL)
