# The versus module's car and course screens and results on the mode harness.
kv_mode_test(versus_test SOURCES versus_test.cpp MODULES mode_versus)
