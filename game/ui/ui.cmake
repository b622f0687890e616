# The game's menus, screens and HUD.
kv_module(game_ui SOURCES title_flow.cpp selection_rows.cpp DEPS base game_core)
# Stand-ins: the screens not built yet (empty jobs), the string copy and the
# 8 x 16 text of the text routines, the 2D builders the link screens call, the
# menu frame and the link lobby's texts; replaced screen by screen and by
# their own code.
kv_module(game_ui_minimal SOURCES screen_jobs_minimal.cpp text_minimal.cpp prim2d_minimal.cpp
    menu_frame_minimal.cpp lobby_text_minimal.cpp
  DEPS base game_core)
