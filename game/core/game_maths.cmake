# The game's maths: angles, the table arctangent, axis rotations, products
# through the geometry coprocessor, the square root, timed and eased values.
kv_module(game_maths SOURCES game_maths.cpp DEPS base libgte game_data)
