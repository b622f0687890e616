# The garage module: the garage menu, car information and name entry, car
# change, paint and emblem choice, and the emblem editor; garage_minimal.cpp
# stands in for the paint screen's set-up and emblem_panel_minimal.cpp for
# the editor's tool panel and frame end until they exist.
kv_module(mode_garage SOURCES garage.cpp garage_menu.cpp emblem_image.cpp emblem_pointer.cpp emblem_screen.cpp emblem_data.cpp
  garage_minimal.cpp emblem_panel_minimal.cpp DEPS base mode_common game_maths)
