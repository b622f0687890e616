# The grand prix module: the information screen before a race, the race frame of
# a grand prix and its results.
kv_module(mode_grand_prix SOURCES grand_prix.cpp DEPS base mode_common)
