# One long session of the whole program on the complete generated disc: the
# attract race, every mode, the card saved and loaded by a second start. It
# took half a minute in the plain build and a minute and a half in the
# sanitizer build here.
kv_test(long_session_test SOURCES long_session_test.cpp scenario_play.cpp whole_disc.cpp race_picture.cpp
  text_reader.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM
  WATCHED COST 900)
