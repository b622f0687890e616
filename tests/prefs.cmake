kv_test(prefs_test SOURCES prefs_apply_test.cpp prefs_file_test.cpp MODULES prefs TIMEOUT 60)
