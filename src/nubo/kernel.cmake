# The console kernel, emulated time, VSync and the vblank tick, the kernel
# library and the controller emulation. Its neighbours: presentation's
# pacing, the host controllers, the audio clock, the display fields, the card
# step and directory waits, the drive's end-of-VSync step and the
# precise-vertex cache.
kv_module(kernel SOURCES kernel.cpp vsync.cpp libapi.cpp pad.cpp
  DEPS base sdl3_audio presentation sdl3_input gpu_stream libcard cdrom sdl3_gpu pgxp)
