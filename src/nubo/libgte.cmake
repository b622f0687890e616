kv_module(libgte SOURCES gte_regs.cpp gte_ops.cpp libgte.cpp gte_sdk.cpp DEPS base pgxp libgte_sw_sqrt)
