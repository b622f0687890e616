# The menu's animated elements, shared panels, help texts and the notice
# screen on the real runtime, read back through the ordering-table reader;
# picture uploads, sounds and the music through wraps.
kv_game_test(menu_elements_test SOURCES menu_elements_test.cpp WRAP Nubo_ChargeCycles load_tex_image)
kv_game_test(help_text_test SOURCES help_text_test.cpp WRAP Nubo_ChargeCycles load_tex_image play_se)
