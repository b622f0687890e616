# The preferences record and file. The runtime's setters come from whichever
# of the real modules or their stand-ins exist.
kv_module(prefs SOURCES prefs.cpp prefs_file.cpp
  DEPS base video_dither interp_minimal kernel sdl3_input game_minimal link_setup)
foreach(neighbour sdl3_audio audio_minimal presentation)
  target_link_libraries(kvs_prefs PUBLIC $<$<TARGET_EXISTS:kvs_${neighbour}>:kvs_${neighbour}>)
endforeach()
