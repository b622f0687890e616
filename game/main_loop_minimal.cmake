# Stand-in for the game's frame loop (no jobs); removed when the game's core lands.
kv_module(main_loop_minimal SOURCES main_loop_minimal.cpp DEPS base kernel libgpu pgxp game_minimal)
