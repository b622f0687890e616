kv_module(libgte_sw_sqrt SOURCES libgte_sw_sqrt.cpp DEPS base)
