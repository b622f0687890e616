# The emblem editor's tool panel, dialogs, return jobs and work-file list on
# the mode harness, with the memory-card dialog faked and the editor's icons
# logged by number.
kv_mode_test(emblem_panel_test SOURCES emblem_panel_test.cpp MODULES mode_garage WRAP editor_draw_icon)
