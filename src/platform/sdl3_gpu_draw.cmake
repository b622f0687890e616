# GPU drawing: the draw batch and its flush, the draw-state commands, the
# primitive decoder and the line stepper.
kv_module(sdl3_gpu_draw SOURCES sdl3_gpu_draw.cpp sdl3_gpu_prims.cpp sdl3_gpu_lines.cpp
  DEPS base sdl3_gpu sdl3_software interp_minimal video_minimal)
# Neighbours that may still be stand-ins (presentation, display, precise
# vertices): linked when they exist.
foreach(neighbour video_present_minimal presentation widescreen_minimal sdl3_widescreen sdl3_atlas pgxp
                  pgxp_minimal)
  target_link_libraries(kvs_sdl3_gpu_draw PUBLIC $<$<TARGET_EXISTS:kvs_${neighbour}>:kvs_${neighbour}>)
endforeach()
