# The SDK's movie decoding library: the frame bitstream decoder with its
# MPEG-1 code tables, over the emulated motion decoder.
kv_module(libpress SOURCES libpress.cpp libpress_vlc.cpp DEPS base kernel mdec)
