# The opening on the generated disc, its music position and music calls
# through wraps, its sprites and turning objects recorded on their way.
kv_game_test(opening_test SOURCES opening_test.cpp
  WRAP cd_music_position cd_music_found cd_music_init cd_music_select cd_music_play cd_music_fade cd_read_bytes
       draw_opening_sprite draw_spin_object)
kv_picture_test(opening_pictures_test SOURCES opening_pictures_test.cpp
  WRAP cd_music_position cd_music_init cd_music_select cd_music_play)
