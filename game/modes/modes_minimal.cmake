# Stand-in for the mode modules' jobs, set-up entries, result rows, widget
# rebuilds (empty jobs, set-ups that name the next job);
# replaced module by module by the mode modules' screens.
kv_module(game_modes_minimal SOURCES modes_minimal.cpp DEPS base game_core)
