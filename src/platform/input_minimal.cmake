# Stand-in for the host controllers' bindings and rumble; removed when the real one lands.
kv_module(input_minimal SOURCES input_minimal.cpp DEPS base)
