# Number and time formatting of the game's digit fields.
kv_test(number_format_test SOURCES number_format_test.cpp MODULES game_saves)
