# The extra trial module's maker and car screens and results on the mode
# harness.
kv_mode_test(extra_trial_test SOURCES extra_trial_test.cpp MODULES mode_extra_trial)
