# Frame interpolation: the records, tables and identity tags, the vertex
# field and edge index, and the clipped area (frame_interp_area.cpp reads the
# renderer's draw state), with stand-ins
# for its frame life cycle (frame_interp_minimal.cpp) and its batch side
# (interp_batch_minimal.cpp, a file of its own so that only programs with the
# GPU draw batch link it).
kv_module(frame_interp_impl SOURCES frame_interp_tables.cpp frame_interp_field.cpp frame_interp_area.cpp
    frame_interp_minimal.cpp interp_batch_minimal.cpp
  DEPS base)
