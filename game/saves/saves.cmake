# The save data's course times and lap counts, and the number and time
# formatting of the game's digit fields.
kv_module(game_saves SOURCES course_records.cpp number_format.cpp DEPS base game_data)
# Stand-in for memory-card access (the card system is not started); replaced by the card access.
kv_module(game_saves_minimal SOURCES card_access_minimal.cpp DEPS base)
