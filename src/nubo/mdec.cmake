# The motion decoder (MDEC): run-level data to pixels, with the console's
# output timing through the kernel's timed callbacks.
kv_module(mdec SOURCES mdec.cpp DEPS base kernel)
