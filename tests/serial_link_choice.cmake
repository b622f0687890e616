# The link battle's car and course screens on the mode harness, with fakes of
# the game core's link state machine and of the serial port's control calls.
kv_mode_test(serial_link_choice_test SOURCES serial_link_choice_test.cpp MODULES mode_serial_link)
