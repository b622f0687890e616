# The link battle's race frame and result screen on the mode harness, two
# consoles joined by the fake cable: the kernel's event calls, VSync and the
# display mask go to the cable's fakes through the linker's wrap.
kv_mode_test(serial_link_race_test SOURCES serial_link_race_test.cpp fake_serial_pair.cpp MODULES mode_serial_link
             WRAP OpenEvent CloseEvent EnableEvent DisableEvent TestEvent VSync SetDispMask)
if(TARGET serial_link_race_test)
  target_compile_definitions(serial_link_race_test PRIVATE FAKE_SERIAL_PAIR_ON_MODE_HARNESS)
endif()
