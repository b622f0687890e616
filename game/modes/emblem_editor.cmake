# The garage's emblem editor: its image store, painting tools, flood fill,
# whole-layer operations, custom emblem and the upload of its pictures.
kv_module(game_emblem_editor SOURCES emblem_image.cpp DEPS base libgpu libgte game_core game_race game_sound)
