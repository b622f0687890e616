# The movie module: the movie player's jobs over the streaming ring and the
# movie decoding library, and the course fly-through's state.
kv_module(mode_movie_playback SOURCES movie_playback.cpp DEPS base mode_common libpress)
