# Stand-in for the SDK sound library's start-up; replaced by the library.
kv_module(libsnd_minimal SOURCES libsnd_minimal.cpp DEPS base)
