# The garage module on the mode harness: the garage menu, the car
# information with its car display, the name entry and its two windows.
kv_mode_test(garage_test SOURCES garage_test.cpp MODULES mode_garage)
# The same screens in the whole game on the real runtime and menu elements.
kv_game_test(garage_game_test SOURCES garage_game_test.cpp WRAP load_car)
# The car change and paint screen with their windows on the mode harness.
kv_mode_test(garage_change_test SOURCES garage_change_test.cpp MODULES mode_garage)
