# The link battle on one console against a scripted other console: the line
# handshake, the lobby, the settings exchange and the link screens; the
# routines its jobs draw and sound with are recorded through wraps.
kv_game_test(link_battle_test SOURCES link_battle_test.cpp
  WRAP play_se add_text add_tile add_partial_line add_screen_fade draw_lobby_text set_menu_guide update_ui_frame
       clear_screen_state setup_screen_env SetDispMask sound_fade vibration_off_all)
