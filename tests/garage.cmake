# The garage module on the mode harness: the garage menu, the car
# information with its car display, the name entry and its two windows.
kv_mode_test(garage_test SOURCES garage_test.cpp MODULES mode_garage)
