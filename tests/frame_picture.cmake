# The frame-to-picture check: ordering tables drawn into the CPU rasterizer
# over the synthetic texture pages, compared with a reference crop.
kv_picture_test(frame_picture_test SOURCES frame_picture_test.cpp)
