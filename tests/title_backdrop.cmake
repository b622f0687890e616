# The title backdrop and its effects: the logo script by frame at both rates,
# the banner, logo, prompt, lines and sky, the cycle and the two exits, the
# stars, the jittering banner, the fades and ramps, the resets and the
# opening's light colours; the jingle and the bank close through wraps.
kv_game_test(title_backdrop_test SOURCES title_backdrop_test.cpp WRAP play_se_offset SsVabClose)
# The title backdrop as pictures: drawn by the CPU rasterizer over generated
# logo, star and font sheets and compared with reference crops.
kv_picture_test(title_backdrop_picture_test SOURCES title_backdrop_picture_test.cpp)
