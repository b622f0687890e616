# The attract race and music player, with the race frame, the camera, the 3D
# drawers and the disc music recorded through wraps (the 2D drawers also run
# for real).
kv_game_test(attract_screens_test SOURCES attract_screens_test.cpp
  WRAP draw_text12 race_update camera_director camera_director_may_cut init_eye_matrix setup_viewport camera_update_matrix
       track_objects_update clear_track_objects draw_cars draw_car render_race_course draw_track_objects draw_course
       cd_music_select cd_music_play cd_music_fade sound_fade sound_stop_all select_demo_music
       draw_afterimage_if_shown replay_afterimage_toggle)
# A whole attract race on the generated course, headless through the frame
# loop with the real race frame and race view; its time is printed.
kv_game_test(attract_race_run_test SOURCES attract_race_run_test.cpp model_set_bytes.cpp
  WRAP prim_alloc TIMEOUT 300)
# A picture of the music player's panel.
kv_picture_test(attract_pictures_test SOURCES attract_pictures_test.cpp
  WRAP race_update camera_director init_eye_matrix setup_viewport camera_update_matrix track_objects_update
       clear_track_objects draw_cars draw_car render_race_course draw_track_objects draw_course cd_music_select
       cd_music_play cd_music_fade select_demo_music draw_afterimage_if_shown)
