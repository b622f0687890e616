# Stand-in for presentation's pacing (the vblank counter, the frame step and
# the audio-clocked field tick) until the real presentation module lands;
# that module replaces this one.
kv_module(presentation_minimal SOURCES presentation_minimal.cpp DEPS base kernel)
