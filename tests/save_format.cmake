# The memory-card save format and the grand prix's bookkeeping on hand-set
# records; the VRAM read-backs and the sound calls are recorded through wraps.
kv_game_test(save_format_test SOURCES save_format_test.cpp WRAP StoreImage DrawSync cd_music_level seq_set_level
  set_channel_mode)
kv_game_test(grand_prix_test SOURCES grand_prix_test.cpp)
