# The emulated sound processor: registers, voices, envelopes and the mixer.
# The CD drive module (cdrom) supplies the mixer's CD-audio pull.
kv_module(nubo_spu SOURCES nubo_spu.cpp nubo_spu_mix.cpp nubo_spu_gauss.cpp DEPS base kernel sdl3_audio cdrom)
