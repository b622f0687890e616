# Billboards, sprites, animated blocks and light points of object-model
# blocks built in memory; the tags are recorded through a wrap.
kv_game_test(sprite_blocks_test SOURCES sprite_blocks_test.cpp WRAP interp_tag_prim)
