# Record codes of time-attack results: encoding, decoding and codes typed in
# wrong.
kv_game_test(record_code_test SOURCES record_code_test.cpp)
