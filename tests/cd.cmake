kv_test(cdimage_test SOURCES cdimage_test.cpp disc_fixture.cpp MODULES cdimage cdrom)
kv_test(disc_check_test SOURCES disc_check_test.cpp disc_fixture.cpp MODULES disc_check cdimage cdrom game_minimal)
