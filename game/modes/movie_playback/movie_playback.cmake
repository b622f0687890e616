# The movie module's data: the course fly-through's state; the movie player's
# jobs live beside it.
kv_module(mode_movie_playback SOURCES movie_playback.cpp DEPS base mode_common)
