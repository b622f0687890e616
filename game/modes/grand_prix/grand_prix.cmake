# The grand prix module: the menu screen before a race with its car panel,
# the race frame of a grand prix and the results screen.
kv_module(mode_grand_prix SOURCES grand_prix.cpp DEPS base mode_common game_saves)
