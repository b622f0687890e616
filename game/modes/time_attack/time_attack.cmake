# The time attack module: course and car choice, the race frame against the
# clock, the records and the results.
kv_module(mode_time_attack SOURCES time_attack.cpp DEPS base mode_common)
