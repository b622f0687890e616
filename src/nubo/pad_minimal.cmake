# Stand-in for the controller emulation's configuration and curves; removed when the real one lands.
kv_module(pad_minimal SOURCES pad_minimal.cpp DEPS base)
