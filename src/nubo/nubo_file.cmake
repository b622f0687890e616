# The game's file API over host files, card files and the serial port.
kv_module(nubo_file SOURCES nubo_file.cpp DEPS base libcard libcomb)
