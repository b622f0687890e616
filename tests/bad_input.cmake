# The fuzz targets' findings as regular tests: tables of bad inputs per reader.
kv_test(bad_input_test SOURCES bad_input_test.cpp MODULES nubo_file cdimage prefs replay_file ENV "NUBO_CARD_TIMING=instant" TIMEOUT 60)
