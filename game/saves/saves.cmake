# Stand-in for memory-card access (the card system is not started); replaced by the card access.
kv_module(game_saves_minimal SOURCES card_access_minimal.cpp DEPS base)
