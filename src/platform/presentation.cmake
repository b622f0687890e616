# Presentation: pacing of the fields, the present pass and the frame statistics.
kv_module(presentation SOURCES sdl3_present.cpp sdl3_present_pass.cpp sdl3_frame_stats.cpp
  DEPS base kernel sdl3_gpu sdl3_software sdl3_input sdl3_audio pgxp gpu_stream)
