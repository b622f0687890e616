# The game's frame loop and job table on the real runtime; the loop's calls
# are recorded through wraps.
kv_game_test(frame_loop_test SOURCES frame_loop_test.cpp
  WRAP SetVideoMode ResetCallback total_init SetDispMask Nubo_PgxpSetStoreOutputs Nubo_PgxpSetNclipOverride
       Nubo_PgxpSetIntplPrecision Nubo_PgxpBeginFrame ClearOTagR cd_read_update sound_frame widescreen_begin_frame
       Nubo_GpuGetFrameInterpolation DrawSync Nubo_GpuEndInterpolationFrame VSync PutDispEnv PutDrawEnv
       Nubo_GpuBeginInterpolationFrame Nubo_GpuSetInterpolationRegion widescreen_end_frame DrawOTag pad_update
       title title_wait main_menu)
