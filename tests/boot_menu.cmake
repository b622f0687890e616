# The boot and title flow, the main menu, the transition hub and the loading
# job on the real runtime and the generated disc; the neighbours' calls are
# recorded through wraps, the loader steps, the port's status and the race
# loading screen scripted.
kv_game_test(boot_menu_test SOURCES boot_menu_test.cpp
  WRAP SetDispMask cd_read_file play_se psx_comb_control init_soundtrack setup_screen_env update_music_title start_attract_demo
       update_help_text load_overlay cd_music_select cd_music_fade setup_team_choice time_attack_start
       setup_notice_screen load_icon_sheets load_front_texts load_mode_module load_course_step load_grid_cars
       load_race_data load_intro_course draw_opening_sprite draw_bar_tile
  TIMEOUT 300)
