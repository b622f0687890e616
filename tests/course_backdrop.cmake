# The course backdrop on the real runtime: lists, packets, tests, tags,
# guard, the model check and pictures of a synthetic backdrop. The object
# tags, the segment search and what the renderer receives are recorded
# through wraps.
kv_picture_test(course_backdrop_test SOURCES course_backdrop_test.cpp
  WRAP interp_tag_prim interp_tag_changed play_se play_se_offset play_se_pan set_loop_level sound_scene_loop
       find_segment_at _Z13Draw_PushPrimPmi Nubo_PgxpCopy)
kv_benchmark(bench_course_backdrop SOURCES bench_course_backdrop.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL)
