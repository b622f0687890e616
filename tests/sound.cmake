# The game's sound layer on the real sound library and the audio clock: what
# it hands the library (recorded through wraps that go on to the real
# calls), and end to end in the mixed output.
kv_game_test(sound_layer_test SOURCES sound_layer_test.cpp
  WRAP SsUtKeyOn SsUtKeyOnV SsUtKeyOffV SsUtSetVVol SsUtChangePitch SpuGetKeyStatus SsVabClose CdMix
       cd_music_fade cd_music_stop cd_music_pause_toggle)
kv_game_test(sound_mix_test SOURCES sound_mix_test.cpp)
# The engine channels and the positional car sounds on the real sound
# library: what each channel hands the library, the registers it leaves, and
# the positional layer from scripted cars and listeners.
kv_game_test(engine_sound_test SOURCES engine_sound_test.cpp WRAP SsUtKeyOnV SsUtSetVVol SsUtChangePitch)
