# The track objects' drawing on the real runtime: objects by kind and pass,
# effect kinds with their sounds, levels and attached effects, fireworks,
# tags and placement, on descriptors and states from the byte builders
# (tests/object_model_bytes.h). The model drawers and the sound calls are
# recorded through wraps; the special drawers note their own calls.
kv_game_test(track_object_draw_test SOURCES track_object_draw_test.cpp object_model_bytes.cpp
  WRAP draw_object_model_cued select_model_set draw_set_model play_se_pan sound_scene_loop set_stereo_loop_level)
