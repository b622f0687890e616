# The mode harness itself: a small module's entry and run jobs frame by
# frame, the scripted pads, the screen elements' phases and the loaders,
# with a mode module and the modes' common part linked against the fakes.
kv_mode_test(mode_harness_test SOURCES mode_harness_test.cpp MODULES mode_grand_prix)
