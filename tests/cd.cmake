kv_test(cdimage_test SOURCES cdimage_test.cpp disc_fixture.cpp MODULES ALL)
kv_test(disc_check_test SOURCES disc_check_test.cpp disc_fixture.cpp MODULES ALL)
kv_test(cdrom_test SOURCES cdrom_test.cpp disc_fixture.cpp MODULES ALL ENV "NUBO_AUDIO_CLOCK=video")
kv_test(cdrom_realtime_test SOURCES cdrom_realtime_test.cpp disc_fixture.cpp MODULES ALL ENV "NUBO_CD_TRACE=1")
