# The game's menus, screens and HUD.
kv_module(game_ui SOURCES title_flow.cpp selection_rows.cpp DEPS base game_core)
# Stand-ins: the screens not built yet (empty jobs) and the string copy of the
# text routines; replaced screen by screen and by the text routines.
kv_module(game_ui_minimal SOURCES screen_jobs_minimal.cpp text_minimal.cpp DEPS base)
