# The console kernel, emulated time, VSync and the vblank tick, the kernel
# library and the controller emulation.
kv_module(kernel SOURCES kernel.cpp vsync.cpp libapi.cpp pad.cpp DEPS base)
# Neighbours that may be stand-ins for now: linked when they exist, so either
# the stand-in or the real module can be present.
foreach(neighbour sdl3_audio presentation_minimal hostpad_minimal
        gpu_stream libcard libcard_minimal cdrom sdl3_gpu pgxp)
  target_link_libraries(kvs_kernel PUBLIC $<$<TARGET_EXISTS:kvs_${neighbour}>:kvs_${neighbour}>)
endforeach()
