# The view record and its geometry set-ups on the runtime's coprocessor (the
# headlight takes its rotation from the race camera, so the whole game links).
kv_test(view_record_test SOURCES view_record_test.cpp MODULES ALL)
