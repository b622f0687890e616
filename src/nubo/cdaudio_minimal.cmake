# Stand-in for the CD drive's audio pull (no CD audio); removed when the real one lands.
kv_module(cdaudio_minimal SOURCES cdaudio_minimal.cpp DEPS base)
