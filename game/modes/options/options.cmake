# The options module: the options menu, sound, screen position and controller
# settings.
kv_module(mode_options SOURCES options.cpp DEPS base mode_common game_maths)
