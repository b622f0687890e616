# Stand-in for frame interpolation (inactive); replaced by the real module.
kv_module(interp_minimal SOURCES interp_minimal.cpp interp_batch_minimal.cpp DEPS base)
