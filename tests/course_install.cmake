# The course install and the car packages on generated game data
# (tests/game_data.h); the files read, the seeds and the install's calls are
# recorded through wraps.
kv_game_test(course_install_test SOURCES course_install_test.cpp WRAP cd_read_file psx_srand)
