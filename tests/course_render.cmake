# The race course pass on the real runtime with the generated test course:
# its steps and three of the handlers recorded through wraps.
kv_game_test(course_render_test SOURCES course_render_test.cpp
  WRAP camera_visible_sections camera_extra_sections view_depth_limit setup_scene_lights set_headlight_matrix setup_scene_transform
       draw_course_gouraud_quads draw_course_billboards draw_course_night_quads)
# The scene lights and the rotation products on the GTE.
kv_test(scene_lights_test SOURCES scene_lights_test.cpp MODULES ALL)
