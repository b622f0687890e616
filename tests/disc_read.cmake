# The disc read machine, the pack file and its load routines, on generated
# game data (tests/game_data.h).
kv_game_test(disc_read_test SOURCES disc_read_test.cpp TIMEOUT 900)
kv_game_test(pack_file_test SOURCES pack_file_test.cpp
  WRAP load_vab grand_prix_snapshot time_attack_snapshot versus_snapshot garage_snapshot records_snapshot
       options_snapshot extra_trial_snapshot serial_link_snapshot movie_playback_snapshot
  TIMEOUT 900)
