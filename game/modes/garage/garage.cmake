# The garage module: the garage menu, car information and name entry, car
# change, paint and emblem choice, and the emblem editor with its tool panel,
# dialogs and work files.
kv_module(mode_garage SOURCES garage.cpp garage_menu.cpp garage_change.cpp emblem_image.cpp emblem_pointer.cpp emblem_screen.cpp emblem_data.cpp
  emblem_panel.cpp emblem_work_list.cpp DEPS base mode_common game_maths game_area_windows game_car_draw
      game_car_parts game_card_dialog game_core game_menu_cursor game_menu_elements game_music game_prim2d
      game_race game_save_format game_saves game_sound game_text game_ui game_view_record game_widgets)
