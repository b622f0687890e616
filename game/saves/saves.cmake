# The save data's course times and lap counts, and the number and time
# formatting of the game's digit fields.
kv_module(game_saves SOURCES course_records.cpp number_format.cpp DEPS base game_data)
# Memory-card access: the card events, the status of each port's card, the
# directory, and the save and load machines stepped once a frame.
kv_module(game_card_access SOURCES card_access.cpp
  DEPS base kernel libcard nubo_file game_data game_core game_save_format game_ui game_card_dialog)
