kv_module(pgxp SOURCES pgxp.cpp DEPS base libgte)
