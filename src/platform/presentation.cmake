# Presentation: pacing of the fields, the present pass and the frame statistics.
kv_module(presentation SOURCES sdl3_present.cpp sdl3_present_pass.cpp sdl3_frame_stats.cpp
  DEPS base kernel sdl3_gpu sdl3_software sdl3_input)
foreach(neighbour sdl3_audio audio_minimal pgxp gpu_stream)
  target_link_libraries(kvs_presentation PUBLIC $<$<TARGET_EXISTS:kvs_${neighbour}>:kvs_${neighbour}>)
endforeach()
