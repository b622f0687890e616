kv_test(startup_test SOURCES startup_test.cpp ${KV_GAME_DATA_SOURCES} MODULES base PROGRAM TIMEOUT 120)
kv_test(startup_unit_test SOURCES startup_unit_test.cpp disc_fixture.cpp MODULES ALL)
