# Stand-in for the widescreen rooms (none); replaced by the widescreen module.
kv_module(widescreen_minimal SOURCES widescreen_minimal.cpp DEPS base)
