# The memory-card device and the game's file API.
kv_module(libcard SOURCES libcard.cpp DEPS base kernel)
