# Pointer tables of loaded data blocks: the model-set slots, the triple
# cache and the course's object-model table.
kv_module(game_reloc SOURCES reloc.cpp DEPS base startup game_model_sets game_object_models)
