# Disc images: CUE sheets, track files and sector reads (the audio lock
# comes from the audio output).
kv_module(cdimage SOURCES cdimage.cpp DEPS base cdrom sdl3_audio)
