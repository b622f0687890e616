# The serial link module: the link battle's car and course choice, its session
# and frame exchange, race frame and results.
kv_module(mode_serial_link SOURCES serial_link.cpp serial_link_session.cpp serial_link_race_frame.cpp
          serial_link_results.cpp DEPS base mode_common)
