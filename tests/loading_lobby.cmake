# The race loading screen and the link lobby's texts, with what they draw
# recorded through wraps (the 2D drawers also run for real); their pictures.
kv_game_test(loading_lobby_test SOURCES loading_lobby_test.cpp
  WRAP draw_big_text draw_picture_text draw_race_icon draw_music_panel add_line_opaque draw_text12)
kv_picture_test(loading_lobby_pictures_test SOURCES loading_lobby_pictures_test.cpp)
