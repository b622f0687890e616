# The race order, laps and times; the sound, the replay's car states, the
# course's final-lap zone, the random numbers and the grand prix's
# bookkeeping are recorded through wraps.
kv_game_test(race_laps_test SOURCES race_laps_test.cpp
  WRAP sound_voice_queue sound_fade save_car_states record_race_place lookup_course_table psx_rand)
