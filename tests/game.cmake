# The game's frame loop and job table on the real runtime; the loop's calls
# are recorded through wraps.
kv_game_test(frame_loop_test SOURCES frame_loop_test.cpp
  WRAP SetVideoMode ResetCallback total_init SetDispMask Nubo_PgxpSetStoreOutputs Nubo_PgxpSetNclipOverride
       Nubo_PgxpSetIntplPrecision Nubo_PgxpBeginFrame ClearOTagR cd_read_update sound_frame widescreen_begin_frame
       Nubo_GpuGetFrameInterpolation DrawSync Nubo_GpuEndInterpolationFrame VSync PutDispEnv PutDrawEnv
       Nubo_GpuBeginInterpolationFrame Nubo_GpuSetInterpolationRegion widescreen_end_frame DrawOTag pad_update
       title title_wait main_menu)
# The game's one-time start-up; its library calls recorded through wraps.
kv_game_test(total_init_test SOURCES total_init_test.cpp
  WRAP SetVideoMode CdInit CdSetDebug load_pack_file SsInit sound_init cd_music_init ResetGraph SetGraphDebug
       SetDispMask InitGeom card_start PadInitDirect PadStartCom apply_button_layouts psx_add_comb psx_comb_control
       _card_format)
# Work memory and the screen pools; the car record and selection rows.
kv_game_test(work_memory_test SOURCES work_memory_test.cpp)
kv_game_test(car_record_test SOURCES car_record_test.cpp)
