# Stand-in for the precise-vertex facility (facility off); replaced by the real module.
kv_module(pgxp_minimal SOURCES pgxp_minimal.cpp DEPS base)
