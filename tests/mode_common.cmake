# What the mode modules share: the data snapshot reached through the module
# table's loader (one module's snapshot wrapped onto a fixture module of
# texts and counters; allocations seen and refused through a wrap of malloc),
# the game kinds' table and the screen environment set-up of both releases.
kv_test(mode_common_test SOURCES mode_common_test.cpp MODULES ALL)
kv_wrap(mode_common_test malloc grand_prix_snapshot)
