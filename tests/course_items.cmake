# Course items on the real runtime: record layouts, handler lists, the item
# loop with its identities and the check of a section block's item ranges
# (the handlers' steps recorded through wraps).
kv_game_test(course_items_test SOURCES course_items_test.cpp
  WRAP draw_course_gouraud_quad_item draw_course_gouraud_quad_tw_item draw_course_flat_quad_item
       draw_course_flat_quad_tw_item draw_course_cued_gouraud_quad_item draw_course_cued_gouraud_quad_tw_item
       draw_course_cued_flat_quad_item draw_course_cued_flat_quad_tw_item draw_course_billboard_item
       draw_course_triangle_item draw_course_triangle_tw_item draw_course_lit_quad_item draw_course_lit_quad_tw_item
       draw_course_face_lit_quad_item draw_course_face_lit_quad_tw_item draw_course_night_quad_item
       draw_course_night_quad_tw_item)
kv_benchmark(bench_course_items SOURCES bench_course_items.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL)
# Item projection, classification and packets on the real GTE, with the
# tagging recorded through a wrap.
kv_game_test(course_item_draw_test SOURCES course_item_draw_test.cpp WRAP interp_tag_prim)
# Quad grid subdivision on the real GTE, with tags and level changes
# recorded through wraps.
kv_game_test(course_grid_test SOURCES course_grid_test.cpp WRAP interp_tag_prim interp_tag_changed)
kv_benchmark(bench_course_grid SOURCES bench_course_grid.cpp MODULES ALL)
# Pictures of a road quad drawn whole and as grids.
kv_picture_test(course_grid_picture_test SOURCES course_grid_picture_test.cpp)
# The quad, billboard, triangle and night-course handlers on the real GTE,
# with tags and level changes recorded through wraps.
kv_game_test(course_handlers_test SOURCES course_handlers_test.cpp WRAP interp_tag_prim interp_tag_changed)
# Pictures of the test course's items drawn by the race course pass: two
# places, the mirror's view and the night course.
kv_picture_test(course_items_picture_test SOURCES course_items_picture_test.cpp)
# A whole course pass of the test course's items, with and without tagging.
kv_benchmark(bench_course_pass SOURCES bench_course_pass.cpp test_course_install.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL)
