# The game's menus, screens and HUD.
kv_module(game_ui SOURCES title_flow.cpp DEPS base game_core)
# Stand-in for the screens not built yet (empty jobs); replaced screen by screen.
kv_module(game_ui_minimal SOURCES screen_jobs_minimal.cpp DEPS base)
