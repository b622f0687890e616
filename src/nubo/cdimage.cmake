kv_module(cdimage SOURCES cdimage.cpp DEPS base cdrom)
# The audio output: the real module, else its stand-in.
target_link_libraries(kvs_cdimage PUBLIC
  $<IF:$<TARGET_EXISTS:kvs_sdl3_audio>,kvs_sdl3_audio,$<$<TARGET_EXISTS:kvs_audio_minimal>:kvs_audio_minimal>>)
