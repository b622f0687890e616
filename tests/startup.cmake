kv_test(startup_test SOURCES startup_test.cpp disc_fixture.cpp game_data.cpp vab_builder.cpp spu_blocks.cpp
  MODULES base PROGRAM TIMEOUT 120)
kv_test(startup_unit_test SOURCES startup_unit_test.cpp disc_fixture.cpp MODULES ALL)
