# Pictures of the track objects' light effects and a firework burst; the road
# under the cone comes from a wrapped segment search.
kv_picture_test(light_effects_picture_test SOURCES light_effects_picture_test.cpp object_model_bytes.cpp
  WRAP find_segment_at)
# One frame of track objects with every light effect and a full burst, race
# view and mirror pass.
kv_benchmark(bench_track_object_effects SOURCES bench_track_object_effects.cpp object_model_bytes.cpp
  ${KV_GAME_DATA_SOURCES} MODULES ALL)
