# The game's core: the frame loop and its job table, the one-time start-up,
# work memory and the screen pools, the disc read machine and the pack file,
# the course install and the car packages with the checks of their files,
# the load scripts with the screen loaders, the panel texts and the loading
# job's set-up entries, the race set-up, the menus' scene set-ups and the key
# interpolation, the race HUD's set-up, the shared game words and records,
# and the tables whose contents this program chooses.
kv_module(game_core SOURCES frame_loop.cpp job_table.cpp total_init.cpp work_memory.cpp game_words.cpp
    implementer_data.cpp disc_read.cpp pack_file.cpp file_checks.cpp common_record.cpp course_install.cpp
    course_fireworks.cpp car_package.cpp load_scripts.cpp screen_loaders.cpp race_loader.cpp panel_texts.cpp
    scene_setup.cpp key_interp.cpp hud_setup.cpp race_init.cpp setup_routines.cpp
  DEPS base kernel libgpu libgte libcd libcard libcomb pgxp startup game_data game_reloc game_interp game_widescreen
       game_race game_ui game_menu_elements game_render3d game_attract game_loading_screen game_lobby_text game_card_access game_card_dialog game_menu_cursor
       game_car_parts game_sound game_music libsnd
       game_view_record game_course_backdrop game_course_render game_model_sets game_car_draw game_dot_logo
       game_grand_prix_screens game_opening frame_interp_impl
       mode_common mode_grand_prix mode_time_attack mode_versus mode_garage mode_records mode_options
       mode_extra_trial mode_serial_link mode_movie_playback game_entry_menus)
# The game's words that start-up settles: release, region row, video timing,
# card file names, draw-distance switch.
kv_module(game_data SOURCES game_data.cpp DEPS base)
