# Frame interpolation's records, tables and tags, alone and through the
# graphics library's DrawOTag into the command stream's queue (recorded
# renderer).
kv_test(interp_tables_test SOURCES interp_tables_test.cpp gpu_recorder.cpp gpu_neighbours_stub.cpp
        gpu_kernel_stub.cpp interp_no_renderer.cpp MODULES libgpu frame_interp_impl)
kv_benchmark(bench_interp_tags SOURCES bench_interp_tags.cpp interp_no_renderer.cpp MODULES frame_interp_impl)
# The game's identity tags, epochs, cut counters and variant memory, with the
# runtime's tagging recorded through a wrap.
kv_game_test(interp_tags_test SOURCES interp_tags_test.cpp WRAP Nubo_GpuTagPrimitive Nubo_GpuGetFrameInterpolation)
# The vertex field, edge index and clipped area (the area reads the
# renderer's draw state).
kv_test(interp_field_test SOURCES interp_field_test.cpp MODULES frame_interp_impl sdl3_gpu_draw sdl3_gpu gpu_stream kernel)
kv_benchmark(bench_interp_field SOURCES bench_interp_field.cpp interp_no_renderer.cpp MODULES frame_interp_impl)
# The interpolation frame life cycle without a renderer: frame number and
# wrap, the frame end's answer, the statistics line and what presentation reads.
kv_test(interp_frame_test SOURCES interp_frame_test.cpp interp_no_renderer.cpp MODULES frame_interp_impl)
# The same on the SDL GPU renderer (software Vulkan) and the CPU rasterizer:
# admission and seed at scales 1, 2 and 4, failures, regions, statistics.
kv_test(interp_frame_gpu_test SOURCES interp_frame_gpu_test.cpp
        MODULES presentation sdl3_gpu sdl3_gpu_draw frame_interp_impl kernel pgxp TIMEOUT 240)
# The coarse depth maps, the expose map and the probe, without a renderer.
kv_test(interp_depth_test SOURCES interp_depth_test.cpp interp_no_renderer.cpp MODULES frame_interp_impl)
kv_benchmark(bench_interp_depth SOURCES bench_interp_depth.cpp interp_no_renderer.cpp MODULES frame_interp_impl)
# The recording of batched primitives: pairing, placement, flags, coverage,
# store, lists, statistics and a fuzz of bad input (no device needed).
kv_test(interp_batch_test SOURCES interp_batch_test.cpp
        MODULES frame_interp_impl sdl3_gpu_draw sdl3_gpu sdl3_widescreen gpu_stream kernel pgxp)
kv_benchmark(bench_interp_push SOURCES bench_interp_push.cpp
             MODULES frame_interp_impl sdl3_gpu_draw sdl3_gpu sdl3_widescreen gpu_stream kernel pgxp)
# The synthetic-frame runner on the SDL GPU renderer (software Vulkan):
# scenes of tagged and untagged frames through the frame loop's calls (the
# runner reads every call of the recording through a wrap).
kv_test(interp_runner_test SOURCES interp_runner_test.cpp interp_runner.cpp render_harness.cpp MODULES ALL TIMEOUT 720)
kv_wrap(interp_runner_test _Z14InterpPushPrimjj)
if(TARGET interp_runner_test)
  target_link_libraries(interp_runner_test PRIVATE stb)
endif()
# Ghosts and the pending list without a device: the refinement of pending
# entries over a vertex field filled by hand, and ghost scenes pushed through
# the recording.
kv_test(interp_ghosts_test SOURCES interp_ghosts_test.cpp
        MODULES frame_interp_impl sdl3_gpu_draw sdl3_gpu sdl3_widescreen gpu_stream kernel pgxp)
# Ghosts on the SDL GPU renderer (software Vulkan): the real frame unchanged,
# presentation after a cut, and a fuzz of frame sequences with any region.
kv_test(interp_ghosts_gpu_test SOURCES interp_ghosts_gpu_test.cpp MODULES ALL TIMEOUT 480)
kv_benchmark(bench_interp_ghosts SOURCES bench_interp_ghosts.cpp interp_no_renderer.cpp MODULES frame_interp_impl)
# Lines while interpolation is active: pairing, pictures by flags, segment
# quads, own motion, the ghost-coverage test, the full list, the outline
# step, trim and compaction, and a fuzz of bad polylines (no device needed).
kv_test(interp_lines_test SOURCES interp_lines_test.cpp
        MODULES frame_interp_impl sdl3_gpu_draw sdl3_gpu sdl3_widescreen gpu_stream kernel pgxp)
# The same on the SDL GPU renderer (software Vulkan) through the frame loop's
# calls: segment quads on their pixels, the real picture by flags at scales
# 1 and 2, and a fuzz of polylines through the decoder.
kv_test(interp_lines_gpu_test SOURCES interp_lines_gpu_test.cpp MODULES ALL TIMEOUT 120)
# The midpoint picture's sync on the CPU side: T-junction repair, the
# counts, the early-sync warning and the compaction (no device needed).
kv_test(interp_sync_test SOURCES interp_sync_test.cpp
        MODULES frame_interp_impl sdl3_gpu_draw sdl3_gpu sdl3_widescreen gpu_stream kernel pgxp)
# The midpoint picture on the SDL GPU renderer (software Vulkan): a pair of
# frames against a third drawn half-way at scales 1 and 2, debug colours,
# syncs in the middle of a frame, a GPU failure during a sync and a fuzz of
# frame sequences with syncs of every reason. The benchmark: the CPU part of
# a sync, and a whole frame's cost on the software device.
kv_test(interp_midpoint_test SOURCES interp_midpoint_test.cpp MODULES ALL TIMEOUT 240)
kv_benchmark(bench_interp_sync SOURCES bench_interp_sync.cpp
             MODULES frame_interp_impl sdl3_gpu_draw sdl3_gpu sdl3_widescreen gpu_stream kernel pgxp)
kv_benchmark(bench_interp_frame SOURCES bench_interp_frame.cpp MODULES ALL)
# In-between frames in a real window under the X server: a synthetic frame
# loop of two fields a frame presents midpoints between game frames.
kv_test(interp_window_test SOURCES interp_window_test.cpp x_screenshot.cpp
        MODULES presentation sdl3_gpu sdl3_gpu_draw frame_interp_impl prefs kernel pgxp XVFB TIMEOUT 360)
if(TARGET interp_window_test)
  target_link_libraries(interp_window_test PRIVATE X11)
endif()
