# The console kernel, emulated time, VSync and the vblank tick, the kernel
# library and the controller emulation.
kv_module(kernel SOURCES kernel.cpp vsync.cpp libapi.cpp pad.cpp DEPS base)
# Neighbours, some of them stand-ins for now: linked when they exist, so
# either the stand-in or the real module can be present (presentation's
# pacing, the host controllers, the audio clock, the display fields, the card
# step and directory waits, the drive's end-of-VSync step).
foreach(neighbour sdl3_audio presentation sdl3_input
        gpu_stream libcard cdrom sdl3_gpu pgxp)
  target_link_libraries(kvs_kernel PUBLIC $<$<TARGET_EXISTS:kvs_${neighbour}>:kvs_${neighbour}>)
endforeach()
