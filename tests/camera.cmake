# The race camera and the views; the car animations' reset, the widescreen
# margin and the in-between frames' camera history are recorded through wraps.
kv_game_test(camera_test SOURCES camera_test.cpp WRAP reset_car_anims widescreen_margin interp_view_cut)
