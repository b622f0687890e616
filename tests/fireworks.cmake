# Firework bursts over emitter rows set up from a generated fireworks block.
kv_game_test(fireworks_test SOURCES fireworks_test.cpp)
