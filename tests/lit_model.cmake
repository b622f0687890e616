# Lit block models from generated models: facing, depth and screen tests,
# the packet forms, reflection coordinates, the check of loaded models and a
# picture of the lit sphere.
kv_picture_test(lit_model_test SOURCES lit_model_test.cpp)
