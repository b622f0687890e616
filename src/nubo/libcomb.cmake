# The serial port ("sio:") over the link cable.
kv_module(libcomb SOURCES libcomb.cpp DEPS base kernel link_net)
