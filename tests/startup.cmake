kv_test(startup_test SOURCES startup_test.cpp ${KV_GAME_DATA_SOURCES} MODULES base PROGRAM TIMEOUT 600)
kv_test(startup_unit_test SOURCES startup_unit_test.cpp disc_fixture.cpp MODULES ALL)
# On the wall clock, paced: the drive's timed reads against the fields' count.
kv_test(startup_paced_test SOURCES startup_paced_test.cpp ${KV_GAME_DATA_SOURCES} MODULES base PROGRAM LABELS paced
  WATCHED COST 180)
