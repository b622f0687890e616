# The garage module: the garage menu, car information and name entry, car
# change, paint and emblem choice, and the emblem editor with its tool panel,
# dialogs and work files.
kv_module(mode_garage SOURCES garage.cpp garage_menu.cpp garage_change.cpp emblem_image.cpp emblem_pointer.cpp emblem_screen.cpp emblem_data.cpp
  emblem_panel.cpp emblem_work_list.cpp DEPS base mode_common game_maths)
