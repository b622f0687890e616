# Object-model blocks on the real runtime: the vertex pass, the quad test,
# the packets of the four kinds, the subdivided quads with the level memory,
# the check of a loaded file and pictures of a sign and a wall, on files from
# the byte builders (tests/object_model_bytes.h). The tags and the level
# memory go through wraps.
kv_picture_test(object_models_test SOURCES object_models_test.cpp object_model_bytes.cpp
  WRAP interp_tag_prim interp_tag_changed)
