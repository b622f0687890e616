# Stand-in for the mode modules (empty jobs, snapshots that keep nothing, set-ups that do
# nothing); replaced module by module by the mode modules.
kv_module(game_modes_minimal SOURCES modes_minimal.cpp DEPS base game_core)
