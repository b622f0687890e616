# The seek formula's floating point must give the same integers in every build.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/cdrom.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
# The CD drive and CD audio (the audio lock comes from the audio output).
kv_module(cdrom SOURCES cdrom.cpp cdaudio.cpp DEPS base cdimage kernel nubo_spu sdl3_audio)
