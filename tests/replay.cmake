# Replay files; the reference reader and writer runs on Debian's python3.
find_program(KV_PYTHON3 NAMES python3 HINTS /usr/bin)
kv_test(replay_file_test SOURCES replay_file_test.cpp MODULES replay_file ENV "KV_PYTHON3=${KV_PYTHON3}" TIMEOUT 180)
