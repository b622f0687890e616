# The track objects' light effects: the additive light triangles and quads
# and the cone, ribbons and beam built on them. The effects' calls of the
# drawers and the segment search are wrapped.
kv_game_test(object_lights_test SOURCES object_lights_test.cpp object_model_bytes.cpp
  WRAP light_triangles draw_object_quads find_segment_at)
