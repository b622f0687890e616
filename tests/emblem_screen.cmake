# The emblem editor's jobs and screen: set-up, entrance and the editor's
# frame on the mode harness, with the drawing read from the log and the
# ordering table.
kv_mode_test(emblem_screen_test SOURCES emblem_screen_test.cpp MODULES mode_garage)
