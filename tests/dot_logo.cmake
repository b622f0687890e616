# The menus' dot logo and cloth flag: their packets, depths, frame counter
# and shades read from the ordering table, and pictures of both against
# references.
kv_picture_test(dot_logo_test SOURCES dot_logo_test.cpp)
