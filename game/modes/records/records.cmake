# The records module: the lap and total record tables, their scrolling, the
# record car's view and the gallery.
kv_module(mode_records SOURCES records.cpp DEPS base mode_common)
