# The after-race replay's jobs: start, fades, lap check, the closing fade
# with and without the front end's hooks, and a grand prix on the generated
# course replayed from its last-lap save; the sound calls, the results, the
# afterimage and the random numbers through linker wraps (the race frame
# wrapped with a switch to run it for real).
kv_game_test(replay_jobs_test SOURCES replay_jobs_test.cpp
  WRAP sound_fade race_finish sound_free_race_banks cd_music_play replay_afterimage_toggle race_update psx_rand)
