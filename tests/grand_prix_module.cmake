# The grand prix module on the mode harness: its menu screen with the car
# panel, the result rows, the best lap and the results screen.
kv_mode_test(grand_prix_module_test SOURCES grand_prix_module_test.cpp MODULES mode_grand_prix)
