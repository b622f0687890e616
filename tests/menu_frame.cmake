# The menu frame: background colour, header and guide bands, the backdrop's
# script and its table behind the menus, and the small shared routines; the
# camera, the 3D drawers, the projection and the display switch are recorded
# through wraps.
kv_game_test(menu_frame_test SOURCES menu_frame_test.cpp
  WRAP SetDispMask camera_update_matrix setup_viewport SetGeomScreen SetGeomOffset draw_menu_model_scaled
       draw_menu_spinners draw_dot_logo)
# The menu frame and the backdrop's sprite as pictures: drawn by the CPU
# rasterizer over generated sheets and compared with reference crops.
kv_picture_test(menu_frame_picture_test SOURCES menu_frame_picture_test.cpp)
