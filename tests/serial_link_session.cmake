# The link battle's race session on two consoles joined in one process by a
# fake cable that stands in for the serial port, files, events and VSync.
kv_test(serial_link_session_test SOURCES serial_link_session_test.cpp fake_serial_pair.cpp
        MODULES mode_serial_link TIMEOUT 60)
