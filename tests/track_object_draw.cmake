# The track objects' drawing on the real runtime: objects by kind and pass,
# effect kinds with their sounds, levels and attached effects, fireworks,
# tags and placement, on descriptors and states from the byte builders
# (tests/object_model_bytes.h). The model drawers and the sound calls are
# recorded through wraps; so are the special drawers.
kv_game_test(track_object_draw_test SOURCES track_object_draw_test.cpp object_model_bytes.cpp
  WRAP draw_object_model_cued select_model_set draw_set_model play_se_pan sound_scene_loop set_stereo_loop_level
       draw_light_points draw_billboard_block draw_animated_block draw_sprite_block draw_firework
       draw_light_cone draw_short_ribbon draw_long_ribbon draw_light_beam)
