# The link cable over TCP (the "nubo_link" thread).
kv_module(link_net SOURCES link_net.cpp DEPS base libcomb)
