# The menu's animated elements, shared panels, help texts and the notice
# screen on the real runtime, read back through the ordering-table reader;
# picture uploads, sounds and the music through wraps.
kv_game_test(menu_elements_test SOURCES menu_elements_test.cpp WRAP Nubo_ChargeCycles load_tex_image)
kv_game_test(help_text_test SOURCES help_text_test.cpp WRAP Nubo_ChargeCycles load_tex_image play_se)
kv_game_test(selection_panels_test SOURCES selection_panels_test.cpp
  WRAP Nubo_ChargeCycles fmt_time_ms fmt_number draw_maker_emblem)
kv_game_test(notice_screen_test SOURCES notice_screen_test.cpp
  WRAP Nubo_ChargeCycles update_ui_frame load_front_texts load_title_art play_se seq_fade_to seq_silence
       reset_job_counters update_help_text)
kv_game_test(entry_screen_test SOURCES entry_screen_test.cpp
  WRAP Nubo_ChargeCycles load_car load_netlobby init_bg_lights draw_wave_flag draw_lobby_gauge cd_music_init
       cd_music_select cd_music_play advance_progress init_track_grid reset_job_counters)
kv_game_test(course_map_test SOURCES course_map_test.cpp WRAP Nubo_ChargeCycles)
kv_game_test(car_showcase_test SOURCES car_showcase_test.cpp
  WRAP Nubo_ChargeCycles camera_follow_point draw_showcase draw_shaking_logo draw_car_lit car_update_pose load_car
       play_se init_panorama update_ui_frame draw_spec_grid setup_course_camera setup_viewport draw_widget
       update_intro_item reset_job_counters)
kv_picture_test(gp_screens_pictures_test SOURCES gp_screens_pictures_test.cpp)
