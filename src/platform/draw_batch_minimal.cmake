# Stand-in for the draw batch and draw-state commands (empty batch, mask bits
# kept); the GPU drawing module replaces this one.
kv_module(draw_batch_minimal SOURCES draw_batch_minimal.cpp DEPS base sdl3_gpu sdl3_software)
