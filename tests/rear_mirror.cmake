# The rear-view mirror: slide, drawing conditions, border and passes, the
# main view kept. The passes are recorded through wraps.
kv_game_test(rear_mirror_test SOURCES rear_mirror_test.cpp
  WRAP draw_course render_mirror_course draw_track_objects draw_cars)
