kv_module(gpudump SOURCES gpudump.cpp DEPS base gpu_stream)
