# The options module on the mode harness: the menu and its pages, the
# controller pages with pads of every class and the Twirlon and Dialon
# calibration, with the program's tables of callout labels and lines.
kv_mode_test(options_test SOURCES options_test.cpp ${KV_ROOT}/game/core/implementer_data.cpp MODULES mode_options
  WRAP PadGetState PadSetMainMode rot_matrix_x rot_matrix_z)
# The options screen in the whole game on the real runtime and menu elements.
kv_game_test(options_game_test SOURCES options_game_test.cpp WRAP load_ui_tables)
