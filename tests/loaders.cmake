# The screen loaders on generated game data with the real read machine: the
# reads the machine took, the loader steps that finished and the
# neighbours' calls are recorded through wraps; the memory card is scripted.
kv_game_test(loaders_test SOURCES loaders_test.cpp loader_texts_test.cpp
  WRAP cd_read_file cd_read_file_sized cd_read_extent cd_read_extent_sized
       load_mode_module load_course_step load_grid_cars load_menu_art load_front_texts load_race_data
       load_title_front load_icon_sheets load_results load_reset_pools load_messages load_emblem_file
       race_init_with_next_job setup_team_choice setup_notice_screen init_main_menu garage_screen_setup
       setup_race_results init_car_show setup_mode_entry time_attack_start race_setup
       sound_free_race_banks init_panorama backdrop_end choose_opponent_class
       load_vab snd_load_car_bank comcar_sound_load seq_start upload_emblem overlay_load race_replay_setup race_sound_setup
       init_fade_logo set_menu_scene set_icon_sheets poll_card card_file_exists card_load
  TIMEOUT 1800)
