kv_module(cdrom SOURCES cdrom.cpp DEPS base cdimage)
