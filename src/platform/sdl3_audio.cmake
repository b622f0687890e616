# Audio output (SDL audio stream) and the audio clock of the audio-clocked mode.
# Presentation gives it the field tick.
kv_module(sdl3_audio SOURCES sdl3_audio.cpp DEPS base kernel nubo_spu presentation)
