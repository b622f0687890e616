# The emblem editor's pictures and tools on the real runtime, driven through
# a scripted pointer and button flags; the sounds through a wrap.
kv_game_test(emblem_image_test SOURCES emblem_image_test.cpp WRAP play_se)
