# The generated disc's fonts (tests/game_fonts.h), read back through the
# text reader.
kv_test(game_fonts_test SOURCES game_fonts_test.cpp game_fonts.cpp text_reader.cpp)
