# Stand-in for the SDK sound library (start-up, bank closing); replaced by the library.
kv_module(libsnd_minimal SOURCES libsnd_minimal.cpp DEPS base)
