# The race set-up, race control and the loading job's set-up entries; the
# neighbours' calls are recorded through wraps (the car set-up, computer cars
# and replay set-up also run for real).
kv_game_test(race_setup_test SOURCES race_setup_test.cpp
  WRAP DrawSync apply_button_layouts race_init InitComCar race_replay_setup place_car_on_grid dial_hold_start
       init_course_view setup_draw_context init_mirror camera_update_matrix camera_follow_point init_hud_sprites init_hud_view
       clear_track_objects sound_race_setup cd_music_select cd_music_play cd_music_fade snd_engine_start
       serial_link_sio_open serial_link_session_start race_finish play_se set_active_emitter setup_screen_env
       init_icon_sprite seq_start init_stripe_box init_area_window init_widget init_report_window
       sound_free_race_banks time_attack_race_rows grand_prix_race_rows versus_race_rows serial_link_race_rows
       extra_trial_race_rows reset_job_counters setup_course_camera init_track_grid)
