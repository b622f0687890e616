# The fuzz targets' findings as regular tests: tables of bad inputs per reader.
kv_test(bad_input_test SOURCES bad_input_test.cpp MODULES ALL ENV "NUBO_CARD_TIMING=instant" TIMEOUT 60)
