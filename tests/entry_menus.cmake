# The result screens' message lines read back through the ordering-table
# reader; a result screen of six lines as pictures.
kv_game_test(message_line_test SOURCES message_line_test.cpp WRAP Nubo_ChargeCycles)
kv_picture_test(message_line_picture_test SOURCES message_line_picture_test.cpp WRAP Nubo_ChargeCycles)
# The grand prix's entry menus and the team and maker choice on the real
# runtime: the menu frame, the sounds, the loaders, the help texts' typing and
# the choice panels through wraps.
kv_game_test(entry_menus_test SOURCES entry_menus_test.cpp
  WRAP Nubo_ChargeCycles update_ui_frame play_se load_title_art reset_job_counters update_help_text
       name_entry_panel new_car_panel load_car init_car_show seq_start)
