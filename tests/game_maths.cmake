# The game's maths routines on the runtime's geometry coprocessor.
kv_test(game_maths_test SOURCES game_maths_test.cpp MODULES game_maths)
