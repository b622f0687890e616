# The tests' text reader (tests/text_reader.h), on pictures of a small
# hand-made font.
kv_test(text_reader_test SOURCES text_reader_test.cpp text_reader.cpp)
