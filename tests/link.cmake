kv_test(link_setup_test SOURCES link_setup_test.cpp MODULES link_setup TIMEOUT 60)
kv_test(link_net_test SOURCES link_net_test.cpp MODULES link_net TIMEOUT 120)
kv_test(libcomb_test SOURCES libcomb_test.cpp MODULES libcomb TIMEOUT 60)
