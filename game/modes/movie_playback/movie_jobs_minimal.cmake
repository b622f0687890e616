# Stand-in for the movie player's jobs (the movie ends at once in the main menu); replaced by the movie player.
kv_module(game_movie_jobs_minimal SOURCES movie_jobs_minimal.cpp DEPS base)
