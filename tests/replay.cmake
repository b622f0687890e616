# Replay files; the reference reader and writer runs on Debian's python3.
find_program(KV_PYTHON3 NAMES python3 HINTS /usr/bin)
kv_test(replay_file_test SOURCES replay_file_test.cpp MODULES replay_file ENV "KV_PYTHON3=${KV_PYTHON3}" TIMEOUT 720)
# The replay record and the game hooks on a fixture race in the game's
# variables; the sound calls are counted through linker wraps.
kv_game_test(replay_record_test SOURCES replay_record_test.cpp WRAP sound_all_off seq_silence
  ENV "KV_PYTHON3=${KV_PYTHON3}")
# The replay operations: names, folder, saving, the list and loading, with
# files written by the reference script; local time under a fixed TZ.
kv_test(replay_ops_test SOURCES replay_ops_test.cpp MODULES ALL ENV "KV_PYTHON3=${KV_PYTHON3}" "TZ=UTC" TIMEOUT 120)
