kv_module(link_setup SOURCES link_setup.cpp DEPS base link_net)
