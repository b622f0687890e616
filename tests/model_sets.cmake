# Model sets: the set-model walker and the check of a loaded set, on
# generated sets (tests/model_set_bytes.h); the tagging calls are recorded
# through a wrap.
kv_game_test(model_sets_test SOURCES model_sets_test.cpp model_set_bytes.cpp WRAP interp_tag_prim)
