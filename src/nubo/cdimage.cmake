kv_module(cdimage SOURCES cdimage.cpp DEPS base cdrom audio_minimal)
