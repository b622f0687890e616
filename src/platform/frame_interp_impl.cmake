# Frame interpolation: the records, tables and identity tags, the vertex
# field and edge index, the clipped area (frame_interp_area.cpp reads the
# renderer's draw state) and the frame life cycle (frame_interp_gpu.cpp is
# what it asks of the renderer), the coarse depth maps, expose map and
# probe (frame_interp_depth.cpp), with stand-ins for its midpoint side
# (frame_interp_minimal.cpp) and its batch side (interp_batch_minimal.cpp, a
# file of its own so that only programs with the GPU draw batch link it).
# Programs without the renderer supply the frame_interp_gpu.cpp routines
# themselves (tests/interp_no_renderer.cpp).
kv_module(frame_interp_impl SOURCES frame_interp_tables.cpp frame_interp_field.cpp frame_interp_area.cpp
    frame_interp_frame.cpp frame_interp_gpu.cpp frame_interp_depth.cpp frame_interp_minimal.cpp interp_batch_minimal.cpp
  DEPS base)
