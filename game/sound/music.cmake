# The music: the disc music driver with its track choice, and the menus'
# music sequences with their beat flags.
kv_module(game_music SOURCES music_xa.cpp music_seq.cpp
  DEPS base kernel libsnd libcd startup game_core game_race game_sound game_ui)
