# The full-size course of the disc a player gets: its lap and map against
# the course card, and the disc's computer cars racing a lap of it.
kv_game_test(full_size_course_test SOURCES full_size_course_test.cpp whole_disc.cpp WRAP read_car_input)
