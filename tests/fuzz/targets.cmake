# One target per reader of outside input; each links the modules it reads
# through, like the unit tests of the same reader.
kv_fuzz(cue SOURCES fuzz_cue.cpp fuzz_util.cpp MODULES cdimage)
kv_fuzz(iso SOURCES fuzz_iso.cpp fuzz_util.cpp ../disc_fixture.cpp MODULES disc_check)
kv_fuzz(boot_line SOURCES fuzz_boot_line.cpp fuzz_util.cpp MODULES disc_check)
kv_fuzz(prefs SOURCES fuzz_prefs.cpp fuzz_util.cpp MODULES prefs)
kv_fuzz(gpu SOURCES fuzz_gpu.cpp fuzz_util.cpp ../cpu_renderer.cpp MODULES sdl3_software gpu_stream pgxp)
kv_fuzz(card_files SOURCES fuzz_card_files.cpp fuzz_util.cpp MODULES nubo_file)
kv_fuzz(serial SOURCES fuzz_serial.cpp fuzz_util.cpp ../manual_kernel.cpp MODULES libcomb)
kv_fuzz(link_frames SOURCES fuzz_link_frames.cpp fuzz_util.cpp MODULES link_net)
kv_fuzz(cd SOURCES fuzz_cd.cpp fuzz_util.cpp ../disc_fixture.cpp MODULES libcd)
kv_fuzz(replay SOURCES fuzz_replay.cpp fuzz_util.cpp MODULES replay_file)
kv_fuzz(mdec SOURCES fuzz_mdec.cpp fuzz_util.cpp MODULES libpress mdec sdl3_audio nubo_spu kernel)
kv_fuzz(vab SOURCES fuzz_vab.cpp fuzz_util.cpp MODULES libsnd libspu sdl3_audio nubo_spu kernel)
kv_fuzz(seq SOURCES fuzz_seq.cpp fuzz_util.cpp ../spu_blocks.cpp ../vab_builder.cpp
  MODULES libsnd libspu sdl3_audio nubo_spu kernel)
# The save data's field checks: the loads of the game file, mark files and
# grand-prix records (the sound calls of applied options are no-ops here).
kv_fuzz(save_data SOURCES fuzz_save_data.cpp fuzz_util.cpp MODULES ALL)
kv_wrap(fuzz_save_data cd_music_level seq_set_level set_channel_mode)
# A replay's values past its container: the load's staging and checks.
kv_fuzz(replay_values SOURCES fuzz_replay_values.cpp fuzz_util.cpp MODULES ALL)
