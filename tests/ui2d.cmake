# The 2D primitive builders and the fonts and text drawers on the real
# runtime: packets read back through the ordering-table reader, charges and
# the widescreen margin through wraps.
kv_game_test(prim2d_test SOURCES prim2d_test.cpp WRAP Nubo_ChargeCycles widescreen_margin)
kv_game_test(text_test SOURCES text_test.cpp WRAP Nubo_ChargeCycles)
# The fonts and fades as pictures: drawn by the CPU rasterizer from generated
# font pages and compared with reference crops.
kv_picture_test(text_picture_test SOURCES text_picture_test.cpp WRAP Nubo_ChargeCycles widescreen_margin)
