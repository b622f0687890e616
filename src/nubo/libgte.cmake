kv_module(libgte SOURCES gte_regs.cpp gte_ops.cpp DEPS base pgxp_minimal)
