kv_module(disc_check SOURCES disc_check.cpp DEPS base cdimage game_data)
