# The emblem editor's pointer, buttons and L1 navigation: the garage module
# alone on the mode harness with the pad records set by hand.
kv_mode_test(emblem_pointer_test SOURCES emblem_pointer_test.cpp MODULES mode_garage)
