# The garage module: the garage menu, car information and name entry, car
# change, paint and emblem choice, and the emblem editor.
kv_module(mode_garage SOURCES garage.cpp emblem_image.cpp DEPS base mode_common)
