# Stand-in for the host controllers' frame building until the real
# host-controller module lands; that module replaces this one.
kv_module(hostpad_minimal SOURCES hostpad_minimal.cpp DEPS base kernel)
