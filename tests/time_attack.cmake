# The time attack module's course and car screens, records and results on the
# mode harness.
kv_mode_test(time_attack_test SOURCES time_attack_test.cpp MODULES mode_time_attack)
