# The view record and its geometry set-ups on the runtime's coprocessor.
kv_test(view_record_test SOURCES view_record_test.cpp MODULES game_view_record)
