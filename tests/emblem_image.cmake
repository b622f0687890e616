# The emblem editor's pictures and tools: the garage module alone on the mode
# harness, driven through a scripted pointer and button flags.
kv_mode_test(emblem_image_test SOURCES emblem_image_test.cpp MODULES mode_garage)
