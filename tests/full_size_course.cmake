# The full-size courses of the disc a player gets, one a course place: their
# laps and maps against the course cards, the disc's car driven round each
# by the test's driver (through a wrap of read_car_input), and the disc's
# computer cars racing a lap of some.
kv_game_test(full_size_course_test SOURCES full_size_course_test.cpp whole_disc.cpp WRAP read_car_input)
# The disc a player gets, with the full-size course, run whole: the time
# attack's course screen with the course's map, and its race.
kv_test(full_size_disc_test SOURCES full_size_disc_test.cpp scenario_play.cpp whole_disc.cpp race_picture.cpp
  text_reader.cpp ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM WATCHED COST 600)
