kv_module(libcd SOURCES libcd.cpp DEPS base cdrom cdimage kernel nubo_spu)
