# The race engine: car records, controls, race frame and its handlers, and
# the small routines beside them.
kv_module(game_race SOURCES small_routines.cpp DEPS base)
# Stand-ins: the controller update (reads nothing) and the replay and link
# battle jobs (empty jobs); replaced by their own code.
kv_module(game_race_minimal SOURCES controls_minimal.cpp race_jobs_minimal.cpp DEPS base)
