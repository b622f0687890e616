kv_test(log_test SOURCES log_test.cpp MODULES base)
kv_test(host_layer_test SOURCES host_layer_test.cpp MODULES base)
kv_test(memcard_folder_test SOURCES memcard_folder_test.cpp MODULES base)
