# The course install and the car packages on generated game data
# (tests/game_data.h); the files read, the seeds and the install's calls are
# recorded through wraps.
kv_game_test(course_install_test SOURCES course_install_test.cpp WRAP cd_read_file psx_srand)
kv_game_test(car_package_test SOURCES car_package_test.cpp
  WRAP load_car_package cd_read_file set_car_spec patch_car_model_textures reloc_block reloc_triples
       patch_car_triple_textures LoadImage DrawSync)
