# The game's sound layer on the real sound library and the audio clock: what
# it hands the library (recorded through wraps that go on to the real
# calls), and end to end in the mixed output.
kv_game_test(sound_layer_test SOURCES sound_layer_test.cpp
  WRAP SsUtKeyOn SsUtKeyOnV SsUtKeyOffV SsUtSetVVol SsUtChangePitch SpuGetKeyStatus SsVabClose CdMix
       cd_music_fade cd_music_stop cd_music_pause_toggle)
kv_game_test(sound_mix_test SOURCES sound_mix_test.cpp)
