# The seek formula's floating point must give the same integers in every build.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/cdrom.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
kv_module(cdrom SOURCES cdrom.cpp cdaudio.cpp DEPS base cdimage kernel nubo_spu)
# The audio output: the real module, else its stand-in.
target_link_libraries(kvs_cdrom PUBLIC
  $<IF:$<TARGET_EXISTS:kvs_sdl3_audio>,kvs_sdl3_audio,$<$<TARGET_EXISTS:kvs_audio_minimal>:kvs_audio_minimal>>)
