# The console SDK's graphics library over the runtime's GPU back end (the
# kernel's clock, callbacks and video mode come with the program's library).
kv_module(libgpu SOURCES libgpu.cpp DEPS base gpu_stream kernel)
