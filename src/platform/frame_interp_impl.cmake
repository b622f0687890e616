# Frame interpolation: the records, tables and identity tags, the vertex
# field and edge index, the clipped area, the frame life cycle
# (frame_interp_gpu.cpp is what it asks of the renderer), the coarse depth
# maps, expose map and probe (frame_interp_depth.cpp), the ghost build and
# the pending refinement (frame_interp_ghosts.cpp), the recording of the
# renderer's batched primitives and the ghosts' drawing (interp_batch.cpp:
# only programs with the GPU draw batch link it, interp_batch_lines.cpp for
# lines and interp_ghost_batch.cpp for ghosts), the line records and their
# outline step (frame_interp_lines.cpp), the midpoint picture's sync
# (frame_interp_sync.cpp) and its drawing (frame_interp_draw.cpp). Programs
# without the renderer supply the frame_interp_gpu.cpp and
# frame_interp_draw.cpp routines themselves (tests/interp_no_renderer.cpp)
# and then link none of the renderer that the DEPS name.
kv_module(frame_interp_impl SOURCES frame_interp_tables.cpp frame_interp_field.cpp frame_interp_area.cpp
    frame_interp_frame.cpp frame_interp_gpu.cpp frame_interp_depth.cpp frame_interp_ghosts.cpp
    interp_batch.cpp interp_batch_lines.cpp frame_interp_lines.cpp interp_ghost_batch.cpp frame_interp_sync.cpp
    frame_interp_draw.cpp
  DEPS base sdl3_gpu sdl3_gpu_draw sdl3_widescreen pgxp)
# The recording copies a primitive's few values (at most six) by loops of
# plain assignments, kept as loops: GCC would otherwise turn them into library
# copies of a length known only at run time (a call and a dispatch that cost
# more than the copy); and it clears its list entries (132 and 184 bytes) by
# vector stores, where GCC's own choice is a string instruction with a slow
# start. Loop distribution as a whole stays off in these files, as a guard:
# the extrapolation's placement loop once wrote a vertex's midpoint into a
# local array and then copied it into the record, and in a Release build
# (-O3) GCC 12 gave the record a wrong midpoint y; tests/interp_batch_test.cpp's
# ExtrapolationMovesBothCoordinates failed on that code with loop
# distribution on and passed with -fno-tree-loop-distribution alone. The
# placement now writes one value to both places (KeepMidpoint), and with
# loop distribution turned back on no test fails on today's code: the option
# guards against the pass, it does not mend a fault that the tests still
# show. The options are GCC's own; clang has no such pass and refuses them.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/interp_batch.cpp ${CMAKE_CURRENT_LIST_DIR}/interp_ghost_batch.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fno-tree-loop-distribute-patterns;-fno-tree-loop-distribution;-mmemset-strategy=vector_loop:256:noalign,libcall:-1:noalign>")
