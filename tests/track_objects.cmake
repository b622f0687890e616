# The track objects' simulation: activation, bursts, keyed motion, trails,
# the flyer, the per-race models and damaged object lists; the camera's
# segment, the random numbers and the emitter set-ups through linker wraps.
kv_game_test(track_objects_test SOURCES track_objects_test.cpp WRAP find_segment_at psx_rand set_active_emitter)
