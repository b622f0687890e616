# The screens' larger 2D drawers read back from the ordering table, the
# now-playing panel's texts through a wrap, and a picture of a lit model
# drawn through the off-screen area.
kv_picture_test(screen_sprites_test SOURCES screen_sprites_test.cpp WRAP draw_text12)
