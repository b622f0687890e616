# The menu screens' 3D objects with box cars of generated model sets and
# generated frame models; the model-set selection and the detail level seen
# through wraps; pictures of the turning objects and the showcase.
kv_picture_test(menu_objects_test SOURCES menu_objects_test.cpp model_set_bytes.cpp
  WRAP select_model_set draw_set_model)
