# The menus' scene set-ups, the key interpolation and the race HUD's set-up;
# the sound and screen calls of the set-ups are recorded through wraps.
kv_game_test(scene_setup_test SOURCES scene_setup_test.cpp key_interp_test.cpp hud_setup_test.cpp
  WRAP SsVabClose SsSeqStop SsSeqClose reset_music_fade setup_screen_env ClearImage2)
