# The versus module: the two players' car and course choice, the split-screen
# race frame and the results.
kv_module(mode_versus SOURCES versus.cpp DEPS base mode_common)
