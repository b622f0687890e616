# The memory-card save format with its checks of loaded images, the grand
# prix's record step, and the record codes of time-attack results.
kv_module(game_save_format SOURCES record_code.cpp save_format.cpp progress_record.cpp
  DEPS base libgpu startup game_data game_core game_saves game_race game_ui game_attract game_loading_screen game_lobby_text game_music)
