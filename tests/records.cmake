# The records module on the mode harness: menu, record tables, record car
# and gallery, and the table and caption renderers.
kv_mode_test(records_test SOURCES records_test.cpp MODULES mode_records)
